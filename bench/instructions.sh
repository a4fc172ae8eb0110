#!/usr/bin/env bash
# Instructions per input byte of each work on the device, counted under
# qemu-arm (deterministic: it counts instructions, not cycles). A run with
# 3N repeats less one with N, over 2N times the bytes, leaves out start-up,
# loading and set-up.
#
# Usage: bench/instructions.sh [BUILD_DIR] [WORK...]
#   BUILD_DIR  an armhf build holding bench/textconv_work (default build/armhf;
#              make it with: cmake --preset armhf && cmake --build --preset armhf
#              --target textconv_work)
#   WORK       works to count (default: every one, the library's and ICU's)
# Environment: CORPORA (default ../shared/corpora), REPEATS (N, default 2),
# TEXTCONV_FORCE_SCALAR=1 counts the scalar path. The local works run under
# the locales of LOCALES (default "en_US.iso88591 ru_RU.koi8r"), built with
# localedef into a temporary folder. Prints a markdown table.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/armhf}
shift || true
program=$build/bench/textconv_work
corpora=${CORPORA:-../shared/corpora}
repeats=${REPEATS:-2}
[ -x "$program" ] || { echo "no $program: build the armhf preset first" >&2; exit 1; }

# The work runs under work_locale (and work_locpath, when set).
lines() {  # instructions executed by one run: work, file, repeats
    env LC_ALL="$work_locale" ${work_locpath:+LOCPATH="$work_locpath"} qemu-arm -L / -singlestep -d nochain,exec -D >(wc -l >"$tmp/count") "$program" "$@" >"$tmp/bytes"
    sleep 0.2  # the counter reads the rest of the log
    cat "$tmp/count"
}

per_byte() {  # work, file
    local once thrice bytes
    once=$(lines "$1" "$2" "$repeats")
    thrice=$(lines "$1" "$2" $((3 * repeats)))
    bytes=$(cat "$tmp/bytes")
    LC_ALL=C awk -v a="$once" -v b="$thrice" -v n="$repeats" -v s="$bytes" 'BEGIN { printf "%.2f", (b - a) / (2 * n * s) }'
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

utf_works=(utf8_to_utf16 icu_utf8_to_utf16 utf16_to_utf8 icu_utf16_to_utf8 equivalent_utf8 icu_equivalent_utf8)
local_works=(utf8_to_local icu_utf8_to_local local_to_utf8 icu_local_to_utf8 equivalent_local icu_equivalent_local)
works=("$@")
[ ${#works[@]} -gt 0 ] || works=("${utf_works[@]}" latin1_to_utf8 icu_latin1_to_utf8 "${local_works[@]}")

is_local() { [[ " ${local_works[*]} " == *" $1 "* ]]; }

# UTF-8 corpora for the UTF works, Latin-1 for the Latin-1 one; the local
# works take the UTF-8 corpus of the locale's script.
corpus_for_locale() {
    case $1 in
    ru_*) echo "$corpora/russian.utf8.txt" ;;
    *) echo "$corpora/french.utf8.txt" ;;
    esac
}

if printf '%s\n' "${works[@]}" | grep -q local; then
    bash tests/locales/generate.sh "$tmp/locales" >/dev/null
fi

echo "| work | corpus | instructions per byte |"
echo "|---|---|---:|"
for work in "${works[@]}"; do
    if is_local "$work"; then
        for loc in ${LOCALES:-en_US.iso88591 ru_RU.koi8r}; do
            file=$(corpus_for_locale "$loc")
            echo "| $work ($loc) | $(basename "$file") | $(work_locpath=$tmp/locales work_locale=$loc per_byte "$work" "$file") |"
        done
    elif [[ $work == *latin1* ]]; then
        for file in "$corpora"/*.latin1.txt; do
            echo "| $work | $(basename "$file") | $(work_locale=C per_byte "$work" "$file") |"
        done
    else
        for file in "$corpora"/*.utf8.txt; do
            echo "| $work | $(basename "$file") | $(work_locale=C per_byte "$work" "$file") |"
        done
    fi
done

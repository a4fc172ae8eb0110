#!/bin/sh
# Runs the benchmarks whose names match FILTER (each case named .../textconv,
# .../icu and .../iconv) five times and prints a markdown table: per case the
# medians in ns and the ratios ICU / textconv and iconv / textconv (above 1:
# the library is faster).
# Usage: bench/ratios.sh FILTER [MIN_TIME]   (build/default must be built)
set -eu
filter=${1:?usage: bench/ratios.sh FILTER [MIN_TIME]}
bench=$(dirname "$0")/../build/default/bench/textconv_bench
"$bench" --benchmark_filter="$filter" --benchmark_min_time="${2:-0.1}" --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_time_unit=ns --benchmark_format=csv 2>/dev/null |
  LC_ALL=C awk -F, '
    $1 ~ /_median"$/ {
      name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
      who = name; sub(/.*\//, "", who); key = name; sub(/\/[^\/]*$/, "", key)
      if (!(key in seen)) { seen[key] = 1; order[++n] = key }
      t[key, who] = $3
    }
    END {
      print "| case | textconv ns | ICU ns | iconv ns | ICU / textconv | iconv / textconv |"
      print "|---|---:|---:|---:|---:|---:|"
      for (i = 1; i <= n; i++) {
        k = order[i]; tc = t[k, "textconv"]; icu = t[k, "icu"]; ic = t[k, "iconv"]
        printf "| `%s` | %.0f | %s | %s | %s | %s |\n", k, tc,
          icu == "" ? "" : sprintf("%.0f", icu), ic == "" ? "" : sprintf("%.0f", ic),
          icu == "" ? "" : sprintf("%.2f", icu / tc), ic == "" ? "" : sprintf("%.2f", ic / tc)
      }
    }'

// Chooses, once per process, the kernel table this CPU runs fastest; every
// table gives the scalar table's results.
#include <cstdlib>
#include <cstring>

#if defined(__arm__) && defined(__ARM_PCS_VFP)
#include <sys/auxv.h>
#endif

#include "unicode/kernels.h"

namespace textconv {
namespace {

#if defined(__x86_64__)
bool avx2_available() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
           __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
}
// AVX-512 with its byte permutes (VBMI) and 256-bit forms (VL), beside AVX2.
bool avx512_available() {
    return avx2_available() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
}

// The AVX2 table with the AVX-512 kernels, put together here: nothing
// built for AVX-512 runs before the CPU is known to have it (a copy made in
// that file's static initializer could use its instructions at load).
Kernels avx512Table;

const Kernels &avx512_kernels() {
    if (avx512Table.name == nullptr) {
        Kernels table = kAvx2Kernels;
        table.isa = Isa::avx512;
        table.name = "avx512";
        table.byte_units = kAvx512ByteUnits;
        table.known_units = kAvx512KnownUnits;
        table.terminated_units = kAvx512TerminatedUnits;
        if (__builtin_cpu_supports("avx512vbmi2")) {
            table.utf8_to_utf16 = kAvx512Utf8ToUtf16;
            table.utf16_to_utf8 = kAvx512Utf16ToUtf8;
        }
        avx512Table = table;
    }
    return avx512Table;
}
#endif

#if defined(__arm__) && defined(__ARM_PCS_VFP)
constexpr unsigned long kHwcapNeon = 1ul << 12;  // HWCAP_NEON
bool neon_available() { return (getauxval(AT_HWCAP) & kHwcapNeon) != 0; }
#endif

bool scalar_forced() {
    const char *force = std::getenv("TEXTCONV_FORCE_SCALAR");
    return force != nullptr && std::strcmp(force, "1") == 0;
}

}  // namespace

const Kernels *chosenKernels = nullptr;

const Kernels *kernels_for(Isa isa) {
    switch (isa) {
        case Isa::scalar:
            return &kScalarKernels;
        case Isa::words:
            return &kWordsKernels;
#if defined(__x86_64__)
        case Isa::sse2:
            return &kSse2Kernels;
        case Isa::avx2:
            return avx2_available() ? &kAvx2Kernels : nullptr;
        case Isa::avx512:
            return avx512_available() ? &avx512_kernels() : nullptr;
#endif
#if defined(__arm__) && defined(__ARM_PCS_VFP)
        case Isa::neon:
            return neon_available() ? &kNeonKernels : nullptr;
#endif
        default:
            return nullptr;
    }
}

// The last instruction set of the list that this CPU runs; the words table
// where there is no vector one.
const Kernels *choose_kernels() {
    if (scalar_forced()) return &kScalarKernels;
    const Kernels *best = &kWordsKernels;
    for (const Isa isa : kIsas)
        if (const Kernels *k = kernels_for(isa); k != nullptr && isa != Isa::scalar) best = k;
    return best;
}

const char *active_path() { return kernels().name; }

}  // namespace textconv

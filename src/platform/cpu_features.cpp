#include "platform/cpu_features.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace vantrel {
namespace {

CpuFeatures detect() {
    CpuFeatures cpu;
#if defined(__x86_64__)
    // The built-ins also check that the kernel saves the wide registers.
    __builtin_cpu_init();
    cpu.ssse3 = __builtin_cpu_supports("ssse3");
    cpu.sse41 = __builtin_cpu_supports("sse4.1");
    cpu.aesNi = __builtin_cpu_supports("aes");
    cpu.pclmul = __builtin_cpu_supports("pclmul");
    cpu.avx2 = __builtin_cpu_supports("avx2");
    cpu.bmi2 = __builtin_cpu_supports("bmi2");
    cpu.avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                 __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");

    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx);
    cpu.shaNi = ebx & bit_SHA;
    cpu.adx = ebx & bit_ADX;
    cpu.vaes = cpu.avx2 && (ecx & bit_VAES);
    cpu.vpclmul = cpu.avx2 && (ecx & bit_VPCLMULQDQ);
    cpu.avx512Ifma = cpu.avx512 && (ebx & bit_AVX512IFMA);
#endif
    return cpu;
}

}  // namespace

const CpuFeatures& cpuFeatures() {
    static const CpuFeatures features = detect();
    return features;
}

}  // namespace vantrel

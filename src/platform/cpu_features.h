// What the processor can do beyond its base instruction set.
#pragma once

namespace vantrel {

/// All false on processors other than x86-64.
struct CpuFeatures {
    bool ssse3 = false;
    bool sse41 = false;
    bool aesNi = false;
    bool pclmul = false;
    bool shaNi = false;
    bool avx2 = false;
    bool bmi2 = false;
    bool adx = false;
    bool vaes = false;
    bool vpclmul = false;
    bool avx512 = false;  ///< F, BW, DQ and VL
    bool avx512Ifma = false;
};

const CpuFeatures& cpuFeatures();

}  // namespace vantrel

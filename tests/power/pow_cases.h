// Cases of the needle easing's power with their correctly rounded values,
// for the platforms without MPFR: the edges of the domain, exact powers, the
// cases nearest a rounding midpoint (from scripts/exhaustive-power), and
// cases where glibc's pow is one ulp off. The Linux tests check the values
// against MPFR.
#pragma once

#include <cstdint>

namespace power_check {

struct PowCase {
    const char* name;
    int64_t distance;
    int32_t ease;
    double expected;
};

constexpr PowCase kPowCases[] = {
    {"EaseZeroGivesOne", 22000, 0, 0x1p+0},
    {"DistanceOneGivesOne", 1, 1500, 0x1p+0},
    {"SmallestEase", 65536, 1, 0x1.f8c58d3d4cc24p-1},
    {"SquareRoot", 1000, 390, 0x1.030dc4ea03a72p-5},
    {"ReciprocalStepExactlyOne", 1923, 780, 0x1.10a402a99a06bp-11},
    {"ReciprocalStepJustBelowOne", 4935, 780, 0x1.a8f46e989d487p-13},
    {"ReciprocalSquared", 1923, 1560, 0x1.225ceebbd0a29p-22},
    {"JustAbove780", 1650, 781, 0x1.3abf17d20a179p-11},
    {"JustBelow780", 1650, 779, 0x1.40c85d6360422p-11},
    {"LargestEase", 65536, 2250, 0x1.cc362596d6696p-47},
    {"LargestDistanceLargestEase", 4294967295, 2250, 0x1.9da95149a31a1p-93},
    {"LargestDistanceSmallestEase", 4294967295, 1, 0x1.f1a53a4a06e42p-1},
    {"PowerOfTwoDistance", 4096, 1170, 0x1p-18},
    {"AcSection", 22000, 1898, 0x1.dd434d75dbe83p-36},
    {"DcSection", 1500, 1546, 0x1.1014181f8f0cep-21},
    {"CLibraryOneUlpLow", 2, 836, 0x1.e724eb7aca4d8p-2},
    {"NearestMidpoint", 24848, 2141, 0x1.e53dd966a2199p-41},
    {"SecondNearestMidpoint", 44986, 1889, 0x1.7af2f23a17151p-38},
    {"ThirdNearestMidpoint", 49243, 1824, 0x1.7686b47716c81p-37},
    {"FourthNearestMidpoint", 32442, 1716, 0x1.05b1859081aa8p-33},
    {"FifthNearestMidpoint", 23780, 1036, 0x1.9d5d4148a7b0fp-20},
    {"SixthNearestMidpoint", 42111, 600, 0x1.22a6c5b150026p-12},
};

} // namespace power_check

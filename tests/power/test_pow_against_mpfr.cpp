// A fixed share of the exhaustive run, against MPFR at 200 bits: every
// exponent for the distances at the edges of the domain and at the section
// voltages, and a fixed pseudo-random sample inside the domain and beyond it.
// scripts/exhaustive-power checks every case.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cab/needle_pow.h"
#include "tests/power/pow_cases.h"
#include "tests/power/pow_reference.h"

using namespace power_check;

namespace {

// Checks `distance` with every exponent in `eases`; returns how many cases it checked.
int64_t expectCorrectlyRounded(PowReference& reference, int64_t distance, const std::vector<int32_t>& eases)
{
    const double base = static_cast<double>(distance);
    reference.setBase(base);
    for (const int32_t ease : eases) {
        const double exponent = easeExponent(ease);
        const Exact exact = reference.pow(exponent);
        EXPECT_GT(exact.midpointDistance, 0x1p-130)
            << "200 bits do not decide distance " << distance << ", ease " << ease;
        EXPECT_EQ(cab::needlePow(base, exponent), exact.rounded) << "distance " << distance << ", ease " << ease;
    }
    return static_cast<int64_t>(eases.size());
}

std::vector<int32_t> everyEase()
{
    std::vector<int32_t> eases;
    for (int32_t ease = 0; ease <= kLargestEase; ++ease)
        eases.push_back(ease);
    return eases;
}

} // namespace

TEST(NeedlePowAgainstMpfr, EveryExponentAtTheEdgesAndTheSectionVoltages)
{
    PowReference reference;
    const std::vector<int32_t> eases = everyEase();
    int64_t checked = 0;
    for (const int64_t distance : {1LL, 2LL, 3LL, 799LL, 800LL, 1500LL, 1600LL, 1650LL, 15000LL, 16000LL, 22000LL,
             65535LL, 65536LL, 0xffff'ffffLL})
        checked += expectCorrectlyRounded(reference, distance, eases);
    EXPECT_EQ(checked, 14 * 2251);
}

TEST(NeedlePowAgainstMpfr, FixedSampleInsideAndBeyondTheDomain)
{
    PowReference reference;
    uint64_t state = 780;
    for (int i = 0; i < 40000; ++i) {
        // Three in four inside the exhaustive domain, the rest up to 2^32 - 1.
        const uint64_t range = i % 4 == 3 ? 0xffff'ffffULL : static_cast<uint64_t>(kLargestDistance);
        const int64_t distance = static_cast<int64_t>(nextRandom(state) % range) + 1;
        const int32_t ease = static_cast<int32_t>(nextRandom(state) % (kLargestEase + 1));
        expectCorrectlyRounded(reference, distance, {ease});
    }
}

// The table that every platform checks without MPFR holds the exact values.
TEST(NeedlePowAgainstMpfr, TableOfCasesHoldsTheCorrectlyRoundedValues)
{
    PowReference reference;
    for (const PowCase& c : kPowCases) {
        reference.setBase(static_cast<double>(c.distance));
        EXPECT_EQ(reference.pow(easeExponent(c.ease)).rounded, c.expected)
            << "distance " << c.distance << ", ease " << c.ease << ": " << std::hexfloat
            << reference.pow(easeExponent(c.ease)).rounded;
    }
}

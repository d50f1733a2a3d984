// The needle easing's power gives the same bits whatever floating-point state
// the host has left, and the needles move as the exact power moves them, also
// where the C library's pow is one ulp off.
#include <gtest/gtest.h>

#include <string>

#include "cab/needle_pow.h"
#include "tests/cab/cab_step_fixture.h"
#include "tests/power/ease_domain.h"
#include "tests/power/fp_state.h"
#include "tests/power/pow_cases.h"

using namespace power_check;
using cab::kDcNeedle;

class NeedlePowCases : public testing::TestWithParam<PowCase> { };

TEST_P(NeedlePowCases, CorrectlyRoundedInEveryHostState)
{
    const PowCase& c = GetParam();
    const double base = static_cast<double>(c.distance);
    const double exponent = easeExponent(c.ease);
    for (const FpState& state : kFpStates) {
        SCOPED_TRACE(state.name);
        const ScopedFpState hostState(state);
        const double power = cab::needlePow(base, exponent);
        // The control bits, not the flags that every inexact operation raises.
        const uint32_t mxcsrControl = _mm_getcsr() & ~0x3fu;
        EXPECT_EQ(power, c.expected) << std::hexfloat << power << " instead of " << c.expected;
        EXPECT_EQ(mxcsrControl, state.mxcsr) << "the host's MXCSR is not given back";
        EXPECT_EQ(x87ControlWord(), state.x87);
    }
}

INSTANTIATE_TEST_SUITE_P(Power, NeedlePowCases, testing::ValuesIn(kPowCases), caseName);

// Needles that the C library's pow (glibc's, one ulp off) moves otherwise
// than the exact power does, through the cab step itself.
struct ExactNeedleCase {
    const char* name;
    int32_t needle, target, ease;
    int32_t expected;
};

// At ease 780 the step is distance^-1 * distance: 1 or, as the reciprocal
// rounds, one ulp below. glibc's reciprocal is one ulp low for 1923 (the
// needle would stay) and one ulp high for 4935 (it would rise).
constexpr ExactNeedleCase kExactNeedleCases[] = {
    {"ReciprocalStepOneRises", 0, 1923, 780, 1},
    {"ReciprocalStepBelowOneStays", 0, 4935, 780, 0},
};

class ExactNeedle : public CabStep, public testing::WithParamInterface<ExactNeedleCase> { };

TEST_P(ExactNeedle, MovesAsTheExactPowerMovesIt)
{
    const ExactNeedleCase& c = GetParam();
    circuit.dcIndication = true;
    circuit.lineVoltmeter = c.target;
    panel[kDcNeedle] = c.needle;
    frameDelta = 1;
    timers.dcMeterEaseTimer = c.ease + 1;
    step();
    EXPECT_EQ(panel[kDcNeedle], c.expected);
}

INSTANTIATE_TEST_SUITE_P(Power, ExactNeedle, testing::ValuesIn(kExactNeedleCases), caseName);

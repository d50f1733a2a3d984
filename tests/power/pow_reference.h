// The needle easing's power worked out with MPFR at 200 bits, for the
// exhaustive run and the sample test alike.
#pragma once

#include <mpfr.h>

#include <cstdint>

#include "tests/power/ease_domain.h"

namespace power_check {

struct Exact {
    double rounded; // base^exponent rounded to nearest
    // Distance of the exact value from the nearest midpoint between two
    // doubles, in ulps (0.5 for a value that is a double); 200 bits decide
    // the rounding for anything above 2^-130.
    double midpointDistance;
};

// MPFR state for one thread: ln(base) is kept, so that the run over every
// exponent of one base pays for the logarithm once.
class PowReference {
public:
    PowReference();
    ~PowReference();
    PowReference(const PowReference&) = delete;
    PowReference& operator=(const PowReference&) = delete;

    void setBase(double base);
    Exact pow(double exponent);

private:
    mpfr_t logBase_, power_, down_, up_, midpoint_;
};

} // namespace power_check

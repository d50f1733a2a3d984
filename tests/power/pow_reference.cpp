#include "tests/power/pow_reference.h"

using power_check::Exact;
using power_check::PowReference;

namespace {
constexpr mpfr_prec_t kBits = 200;
}

PowReference::PowReference()
{
    mpfr_inits2(kBits, logBase_, power_, down_, up_, midpoint_, static_cast<mpfr_ptr>(nullptr));
}

PowReference::~PowReference()
{
    mpfr_clears(logBase_, power_, down_, up_, midpoint_, static_cast<mpfr_ptr>(nullptr));
}

void PowReference::setBase(double base)
{
    mpfr_set_d(logBase_, base, MPFR_RNDN);
    mpfr_log(logBase_, logBase_, MPFR_RNDN);
}

Exact PowReference::pow(double exponent)
{
    // e^(exponent ln base): the exponent is exact, ln base and the product are
    // off by 2^-199 at most, so the power by less than 2^-190 of itself.
    mpfr_mul_d(power_, logBase_, exponent, MPFR_RNDN);
    mpfr_exp(power_, power_, MPFR_RNDN);
    const double below = mpfr_get_d(power_, MPFR_RNDD);
    const double above = mpfr_get_d(power_, MPFR_RNDU);
    const double rounded = mpfr_get_d(power_, MPFR_RNDN);
    if (below == above)
        return {rounded, 0.5};
    mpfr_set_d(down_, below, MPFR_RNDN);
    mpfr_set_d(up_, above, MPFR_RNDN);
    mpfr_add(midpoint_, down_, up_, MPFR_RNDN); // exact at 200 bits
    mpfr_div_2ui(midpoint_, midpoint_, 1, MPFR_RNDN);
    mpfr_sub(midpoint_, power_, midpoint_, MPFR_RNDN);
    mpfr_abs(midpoint_, midpoint_, MPFR_RNDN);
    mpfr_sub(up_, up_, down_, MPFR_RNDN); // one ulp
    mpfr_div(midpoint_, midpoint_, up_, MPFR_RNDN);
    return {rounded, mpfr_get_d(midpoint_, MPFR_RNDN)};
}

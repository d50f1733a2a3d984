// The power of the needle easing, computed by the module itself so that a
// needle comes out the same on every build and in every host: double
// arithmetic in SSE2 registers only, whatever precision the host has set the
// x87 unit to, whatever rounding it has set in MXCSR, and whatever C runtime
// the module is linked with.
#pragma once

namespace cab {

// base^exponent rounded to the nearest double, for a positive normal base and
// |exponent * log2(base)| below 1000. Rounds correctly for every distance the
// easing meets (integers 1 to 65536) with every exponent an ease of 0 to 2250
// ms gives: tests/power/ proves it against MPFR. Elsewhere it could only miss
// where the exact power lies within about 2^-100 of itself from a rounding
// midpoint. A fast path of about 2^-70 decides all but about 1 case in 1400,
// which an accurate path of about 2^-100 decides. Sets round-to-nearest for
// the call and gives the host's MXCSR back as it found it.
double needlePow(double base, double exponent);

} // namespace cab

#include "cab/needle_pow.h"

#include <array>
#include <bit>
#include <cfloat>
#include <cstdint>
#include <xmmintrin.h>

// The error-free sums and products below hold only for double operations
// rounded once each: no x87 registers with their extra precision, no fused
// multiply-add, no reassociation.
#if FLT_EVAL_METHOD != 0
#error "the needle power needs double arithmetic in SSE2 registers, not on the x87 unit"
#endif
#if defined(__FAST_MATH__)
#error "build without -ffast-math: the needle power relies on every rounding as written"
#endif

namespace {

// A value held as the unevaluated sum hi + lo, |lo| at most half an ulp of
// hi: about 106 significant bits from double arithmetic.
struct Wide {
    double hi;
    double lo;
};

// a + b exactly.
constexpr Wide twoSum(double a, double b)
{
    const double sum = a + b;
    const double bPart = sum - a;
    return {sum, (a - (sum - bPart)) + (b - bPart)};
}

// a + b exactly, for |a| >= |b| or a = 0.
constexpr Wide fastTwoSum(double a, double b)
{
    const double sum = a + b;
    return {sum, b - (sum - a)};
}

// a as two halves of at most 26 significant bits each, whose products are exact.
constexpr Wide split(double a)
{
    const double scaled = 134217729.0 * a; // 2^27 + 1
    const double hi = scaled - (scaled - a);
    return {hi, a - hi};
}

// a * b exactly, without a fused multiply-add.
constexpr Wide twoProduct(double a, double b)
{
    const double product = a * b;
    const Wide as = split(a);
    const Wide bs = split(b);
    return {product, ((as.hi * bs.hi - product) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo};
}

constexpr Wide negate(Wide a)
{
    return {-a.hi, -a.lo};
}

constexpr Wide add(Wide a, Wide b)
{
    const Wide high = twoSum(a.hi, b.hi);
    const Wide low = twoSum(a.lo, b.lo);
    const Wide partial = fastTwoSum(high.hi, high.lo + low.hi);
    return fastTwoSum(partial.hi, partial.lo + low.lo);
}

constexpr Wide multiply(Wide a, Wide b)
{
    const Wide product = twoProduct(a.hi, b.hi);
    return fastTwoSum(product.hi, product.lo + (a.hi * b.lo + a.lo * b.hi));
}

constexpr Wide multiply(Wide a, double b)
{
    const Wide product = twoProduct(a.hi, b);
    return fastTwoSum(product.hi, product.lo + a.lo * b);
}

// a * 2^k for a power of two that keeps both parts normal: exact.
constexpr Wide scale(Wide a, double powerOfTwo)
{
    return {a.hi * powerOfTwo, a.lo * powerOfTwo};
}

constexpr Wide divide(Wide a, Wide b)
{
    const double q1 = a.hi / b.hi;
    Wide rest = add(a, negate(multiply(b, q1)));
    const double q2 = rest.hi / b.hi;
    rest = add(rest, negate(multiply(b, q2)));
    const double q3 = rest.hi / b.hi;
    return add(fastTwoSum(q1, q2), Wide{q3, 0.0});
}

// ln 2 to about 107 bits.
constexpr Wide kLn2{0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};
constexpr double kInverseLn2 = 0x1.71547652b82fep0;
constexpr double kSqrt2 = 0x1.6a09e667f3bcdp0;

// ln m = 2 atanh s = 2 s (1 + s^2/3 + s^4/5 + ...), s = (m - 1)/(m + 1). With
// m within [sqrt(1/2), sqrt(2)], s^2 < 0.0295, and 22 terms leave out less than 2^-110.
constexpr int kLogTerms = 22;
constexpr std::array<Wide, kLogTerms> kLogCoefficients = [] {
    std::array<Wide, kLogTerms> coefficients{};
    for (int n = 0; n < kLogTerms; ++n)
        coefficients[n] = divide(Wide{1.0, 0.0}, Wide{2.0 * n + 1.0, 0.0});
    return coefficients;
}();

// e^r - 1 = r (1 + r/2! + r^2/3! + ...) for |r| below 0.35 / 2^8: ten terms
// leave out less than 2^-107.
constexpr int kExpScaleSteps = 8;
constexpr double kExpScale = 1.0 / 256.0; // 2^-kExpScaleSteps
constexpr int kExpTerms = 10;
constexpr std::array<Wide, kExpTerms> kExpCoefficients = [] {
    std::array<Wide, kExpTerms> coefficients{};
    double factorial = 1.0; // exact: 11! < 2^53
    for (int n = 0; n < kExpTerms; ++n) {
        factorial *= n + 1;
        coefficients[n] = divide(Wide{1.0, 0.0}, Wide{factorial, 0.0});
    }
    return coefficients;
}();

constexpr uint64_t kMantissaBits = 0x000f'ffff'ffff'ffffULL;
constexpr uint64_t kExponentOfOne = 0x3ffULL << 52;

// 2^k for -1022 <= k <= 1023.
constexpr double powerOfTwo(int32_t k)
{
    return std::bit_cast<double>(static_cast<uint64_t>(k + 1023) << 52);
}

// --- The accurate path: about 2^-100, slow --------------------------------
// It decides the cases the fast path cannot and works out the fast path's
// tables when the module is compiled.

// ln x for a positive normal x.
constexpr Wide accurateLogarithm(double x)
{
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    int32_t exponent = static_cast<int32_t>(bits >> 52) - 1023;
    double mantissa = std::bit_cast<double>((bits & kMantissaBits) | kExponentOfOne); // [1, 2)
    if (mantissa > kSqrt2) {
        mantissa *= 0.5;
        exponent += 1;
    }
    // mantissa - 1 is exact for a mantissa within [1/2, 2].
    const Wide s = divide(Wide{mantissa - 1.0, 0.0}, twoSum(mantissa, 1.0));
    const Wide s2 = multiply(s, s);
    Wide series = kLogCoefficients[kLogTerms - 1];
    for (int n = kLogTerms - 2; n >= 0; --n)
        series = add(multiply(series, s2), kLogCoefficients[n]);
    const Wide lnMantissa = scale(multiply(s, series), 2.0);
    const double k = exponent;
    return add(add(twoProduct(k, kLn2.hi), twoProduct(k, kLn2.lo)), lnMantissa);
}

// The nearest integer to v, by a truncating conversion, which no rounding mode changes.
constexpr int32_t nearestInteger(double v)
{
    return static_cast<int32_t>(v + (v < 0.0 ? -0.5 : 0.5));
}

// e^t = 2^k * mantissa, the mantissa within [1/sqrt(2), sqrt(2)] and not yet
// rounded, for |t| below 690.
struct Scaled {
    Wide mantissa;
    int32_t k;
};

constexpr Scaled accurateExponential(Wide t)
{
    // t = k ln 2 + r with |r| at most a little over ln(2)/2.
    const int32_t k = nearestInteger(t.hi * kInverseLn2);
    const double kd = k;
    const Wide r = add(t, negate(add(twoProduct(kd, kLn2.hi), twoProduct(kd, kLn2.lo))));

    // e^r - 1 on r / 2^8, then squared back up: e^(2a) - 1 = (e^a - 1)(2 + (e^a - 1)).
    // Carrying e^a - 1 instead of e^a keeps its small value's every bit.
    const Wide small = scale(r, kExpScale);
    Wide series = kExpCoefficients[kExpTerms - 1];
    for (int n = kExpTerms - 2; n >= 0; --n)
        series = add(multiply(series, small), kExpCoefficients[n]);
    Wide expm1 = multiply(series, small);
    for (int step = 0; step < kExpScaleSteps; ++step)
        expm1 = add(scale(expm1, 2.0), multiply(expm1, expm1));
    return {add(Wide{1.0, 0.0}, expm1), k};
}

// --- The fast path: about 2^-70, and a test whether that decides the rounding

// ln 2 in two parts, the first with 36 significant bits, so that its
// products with the exponents of the two reductions below are exact.
constexpr double kLn2Hi36 = std::bit_cast<double>(std::bit_cast<uint64_t>(kLn2.hi) & ~((1ULL << 17) - 1));
constexpr double kLn2Lo36 = (kLn2.hi - kLn2Hi36) + kLn2.lo;

// ln x = k ln 2 + ln(1/c) + ln(1 + r), with m in [1, 2) the mantissa, c close
// to 1/m from a table of 256 cells, and r = m c - 1 below 2^-8.8.
struct LogCell {
    double c; // 1 / the cell's middle, cut to 12 bits
    Wide minusLogC;
};
constexpr int kLogCellBits = 8;
constexpr std::array<LogCell, 1 << kLogCellBits> kLogCells = [] {
    std::array<LogCell, 1 << kLogCellBits> cells{};
    for (int i = 0; i < (1 << kLogCellBits); ++i) {
        const double middle = 1.0 + (i + 0.5) / (1 << kLogCellBits);
        const double c = std::bit_cast<double>(std::bit_cast<uint64_t>(1.0 / middle) & ~((1ULL << 41) - 1));
        cells[i] = {c, negate(accurateLogarithm(c))};
    }
    return cells;
}();

Wide fastLogarithm(double x)
{
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    const double k = static_cast<int32_t>(bits >> 52) - 1023;
    const double m = std::bit_cast<double>((bits & kMantissaBits) | kExponentOfOne);
    const LogCell& cell = kLogCells[(bits >> (52 - kLogCellBits)) & ((1 << kLogCellBits) - 1)];

    // r = m c - 1 exactly: m c lies within 2^-8 of 1, so taking the 1 off is exact.
    const Wide product = twoProduct(m, cell.c);
    const Wide r = twoSum(product.hi - 1.0, product.lo);

    // ln(1 + r) = r - r^2/2 + r^3/3 - ...: r^2 exactly, the terms from r^3 on
    // (below 2^-27) in double precision, up to r^9/9 (below 2^-82).
    const Wide square = twoProduct(r.hi, r.hi);
    const double x1 = r.hi;
    const double tail = square.hi * x1
        * (1.0 / 3
            + x1 * (-1.0 / 4 + x1 * (1.0 / 5 + x1 * (-1.0 / 6 + x1 * (1.0 / 7 + x1 * (-1.0 / 8 + x1 * (1.0 / 9)))))));
    const Wide head = fastTwoSum(r.hi, -0.5 * square.hi);
    const double small = head.lo + r.lo - 0.5 * square.lo - r.hi * r.lo + tail;

    const Wide whole = twoSum(k * kLn2Hi36, cell.minusLogC.hi);
    const Wide sum = twoSum(whole.hi, head.hi);
    return fastTwoSum(sum.hi, sum.lo + whole.lo + (cell.minusLogC.lo + k * kLn2Lo36 + small));
}

// e^t = 2^(k/128) e^r with |r| below ln(2)/256 and 2^(j/128) from a table.
constexpr int kExpCellBits = 7;
constexpr double kLn2Over128Hi = kLn2Hi36 / (1 << kExpCellBits);
constexpr double kLn2Over128Lo = kLn2Lo36 / (1 << kExpCellBits);
constexpr double k128OverLn2 = (1 << kExpCellBits) * kInverseLn2;
constexpr std::array<Wide, 1 << kExpCellBits> kExpCells = [] {
    std::array<Wide, 1 << kExpCellBits> cells{};
    for (int j = 0; j < (1 << kExpCellBits); ++j) {
        const Scaled power
            = accurateExponential(scale(multiply(kLn2, static_cast<double>(j)), 1.0 / (1 << kExpCellBits)));
        cells[j] = scale(power.mantissa, powerOfTwo(power.k));
    }
    return cells;
}();

// e^t as 2^k * mantissa, the mantissa within [1 - 2^-8, 2), for |t| below 690.
Scaled fastExponential(Wide t)
{
    const int32_t n = nearestInteger(t.hi * k128OverLn2);
    const double nd = n;
    // t.hi and n ln(2)/128 lie close together, so the difference is exact.
    const Wide r = twoSum(t.hi - nd * kLn2Over128Hi, t.lo - nd * kLn2Over128Lo);

    // e^r - 1 = r + r^2/2 + r^3/6 + ...: r^2 exactly, the terms from r^3 on
    // (below 2^-28) in double precision, up to r^7/7! (below 2^-71).
    const Wide square = twoProduct(r.hi, r.hi);
    const double x1 = r.hi;
    const double tail
        = square.hi * x1 * (1.0 / 6 + x1 * (1.0 / 24 + x1 * (1.0 / 120 + x1 * (1.0 / 720 + x1 * (1.0 / 5040)))));
    const Wide head = fastTwoSum(r.hi, 0.5 * square.hi);
    // e^(r.hi + r.lo) - 1 takes r.lo (1 + r.hi) more.
    const double small = head.lo + r.lo + r.hi * r.lo + 0.5 * square.lo + tail;

    // 2^(j/128) (1 + e^r - 1).
    const Wide& cell = kExpCells[n & ((1 << kExpCellBits) - 1)];
    const Wide product = twoProduct(cell.hi, head.hi);
    const Wide sum = fastTwoSum(cell.hi, product.hi);
    const double low = sum.lo + product.lo + cell.hi * small + cell.lo * (1.0 + head.hi);
    return {fastTwoSum(sum.hi, low), n >> kExpCellBits};
}

// The fast path's error stays below 2^-68 of the result; a sum this much
// either way that rounds apart leaves the case to the accurate path.
constexpr double kFastPathBound = 0x1p-64;

double power(double x, double y)
{
    const Scaled fast = fastExponential(multiply(fastLogarithm(x), y));
    const double bound = kFastPathBound * fast.mantissa.hi;
    const double above = fast.mantissa.hi + (fast.mantissa.lo + bound);
    const double below = fast.mantissa.hi + (fast.mantissa.lo - bound);
    if (above == below)
        return above * powerOfTwo(fast.k);
    // The accurate mantissa comes from add(), whose hi is the sum rounded to
    // nearest: the one rounding of the result.
    const Scaled accurate = accurateExponential(multiply(accurateLogarithm(x), y));
    return accurate.mantissa.hi * powerOfTwo(accurate.k);
}

} // namespace

double cab::needlePow(double base, double exponent)
{
    // The host's MXCSR may round another way or flush small values to zero;
    // every step here needs round-to-nearest. The volatile copies keep the
    // arithmetic between the two writes of the control register.
    const unsigned int hostMxcsr = _mm_getcsr();
    _mm_setcsr(0x1f80); // round to nearest, no flush to zero, every exception masked
    const volatile double x = base;
    const volatile double y = exponent;
    const volatile double result = power(x, y);
    _mm_setcsr(hostMxcsr);
    return result;
}

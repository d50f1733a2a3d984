// Every case of the needle easing's power, against MPFR at 200 bits: each
// integer distance from 1 to the largest, with each exponent an ease of 0 to
// 2250 ms gives. Reports every case that the module's power does not round
// correctly and the needles it moves, the cases in which the C library's pow
// differs (with the needles that would move toward 0 V or a section voltage),
// the hardest cases, and a random sample of distances beyond the domain, up to
// 2^32 - 1.
//
// Usage: exhaustive_pow [--threads N] [--largest DISTANCE] [--beyond CASES]
// Exit status 0 when the module's power rounds every case correctly.
#include "cab/needle_pow.h"
#include "tests/power/pow_reference.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace power_check;

namespace {

struct Case {
    int64_t base;
    int32_t ease;
    double power; // the power under test
    double exact; // correctly rounded
};

// The voltages a needle eases toward on a route: 0 in a dead section and
// the section voltages. A needle falls to one from above and rises to it from
// below; and a needle at 0, as a meter shows when its indication comes back,
// rises to any voltage.
constexpr int64_t kTargets[] = {0, 1500, 1600, 1650, 22000, 25000};

// The needles that differ with the two powers, each as "needle->target:
// with the power (with the exact power)"; empty when none does.
std::string needlesMoved(int64_t base, double power, double exact)
{
    std::string moved;
    auto compare = [&](int64_t needle, int64_t target) {
        const int32_t with = easedNeedle(needle, target, power);
        const int32_t withExact = easedNeedle(needle, target, exact);
        if (with != withExact)
            moved += " " + std::to_string(needle) + "->" + std::to_string(target) + ": " + std::to_string(with)
                + " (exact " + std::to_string(withExact) + ")";
    };
    compare(0, base);
    for (const int64_t target : kTargets) {
        compare(target + base, target);
        compare(target - base, target);
    }
    return moved;
}

struct Tally {
    int64_t cases = 0;
    std::vector<Case> misrounded; // by the module's power
    std::vector<Case> undecided; // too close to a midpoint for 200 bits
    std::vector<Case> libraryDiffers; // the C library's pow
    std::vector<std::pair<double, Case>> hardest; // the cases nearest a midpoint, nearest first

    void merge(const Tally& other)
    {
        cases += other.cases;
        misrounded.insert(misrounded.end(), other.misrounded.begin(), other.misrounded.end());
        undecided.insert(undecided.end(), other.undecided.begin(), other.undecided.end());
        libraryDiffers.insert(libraryDiffers.end(), other.libraryDiffers.begin(), other.libraryDiffers.end());
        for (const auto& [distance, c] : other.hardest)
            noteHard(distance, c);
    }

    void noteHard(double distance, const Case& c)
    {
        constexpr size_t kKept = 12;
        if (hardest.size() == kKept && distance >= hardest.back().first)
            return;
        const auto at = std::upper_bound(hardest.begin(), hardest.end(), distance,
            [](double d, const std::pair<double, Case>& entry) { return d < entry.first; });
        hardest.insert(at, {distance, c});
        if (hardest.size() > kKept)
            hardest.pop_back();
    }
};

void checkCase(PowReference& reference, int64_t base, int32_t ease, Tally& tally)
{
    const double x = static_cast<double>(base);
    const double y = easeExponent(ease);
    const Exact exact = reference.pow(y);
    const double ours = cab::needlePow(x, y);
    const double library = std::pow(x, y);
    ++tally.cases;
    if (exact.midpointDistance < 0x1p-130)
        tally.undecided.push_back({base, ease, ours, exact.rounded});
    if (ours != exact.rounded)
        tally.misrounded.push_back({base, ease, ours, exact.rounded});
    if (library != exact.rounded)
        tally.libraryDiffers.push_back({base, ease, library, exact.rounded});
    tally.noteHard(exact.midpointDistance, {base, ease, ours, exact.rounded});
}

double ulpsApart(double a, double b)
{
    int64_t ia, ib;
    std::memcpy(&ia, &a, sizeof a);
    std::memcpy(&ib, &b, sizeof b);
    return static_cast<double>(ia - ib);
}

void printCase(const char* what, const Case& c)
{
    const std::string moved = needlesMoved(c.base, c.power, c.exact);
    std::printf("  %s: distance %lld, ease %d: %a, exact %a (%+.0f ulp)%s%s\n", what, static_cast<long long>(c.base),
        c.ease, c.power, c.exact, ulpsApart(c.power, c.exact), moved.empty() ? "" : "; needles", moved.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    int threads = 8;
    int64_t largest = kLargestDistance;
    int64_t beyond = 4'000'000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--threads") == 0)
            threads = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--largest") == 0)
            largest = std::atoll(argv[i + 1]);
        else if (std::strcmp(argv[i], "--beyond") == 0)
            beyond = std::atoll(argv[i + 1]);
    }
    const auto start = std::chrono::steady_clock::now();

    // Every distance with every exponent, the distances handed out in blocks.
    std::atomic<int64_t> nextBase{1};
    std::atomic<int64_t> done{0};
    Tally total;
    std::mutex totalLock;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            PowReference reference;
            Tally tally;
            constexpr int64_t kBlock = 64;
            for (int64_t first = nextBase.fetch_add(kBlock); first <= largest; first = nextBase.fetch_add(kBlock)) {
                for (int64_t base = first; base < first + kBlock && base <= largest; ++base) {
                    reference.setBase(static_cast<double>(base));
                    for (int32_t ease = 0; ease <= kLargestEase; ++ease)
                        checkCase(reference, base, ease, tally);
                }
                const int64_t finished = done.fetch_add(kBlock) + kBlock;
                if (finished % (kBlock * 128) == 0)
                    std::fprintf(stderr, "%lld of %lld distances\n", static_cast<long long>(finished),
                        static_cast<long long>(largest));
            }
            const std::lock_guard<std::mutex> hold(totalLock);
            total.merge(tally);
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    const double domainSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Beyond the domain: distances up to the largest two 32-bit values can be apart.
    Tally sample;
    {
        PowReference reference;
        uint64_t state = 15;
        for (int64_t i = 0; i < beyond; ++i) {
            const int64_t base = static_cast<int64_t>(nextRandom(state) % 0xffff'ffffULL) + 1;
            const int32_t ease = static_cast<int32_t>(nextRandom(state) % (kLargestEase + 1));
            reference.setBase(static_cast<double>(base));
            checkCase(reference, base, ease, sample);
        }
    }
    const double totalSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    auto byCase = [](const Case& a, const Case& b) { return a.base != b.base ? a.base < b.base : a.ease < b.ease; };
    std::sort(total.misrounded.begin(), total.misrounded.end(), byCase);
    std::sort(total.undecided.begin(), total.undecided.end(), byCase);
    std::sort(total.libraryDiffers.begin(), total.libraryDiffers.end(), byCase);

    std::printf("domain: distances 1 to %lld, eases 0 to %d: %lld cases in %.0f s on %d threads\n",
        static_cast<long long>(largest), kLargestEase, static_cast<long long>(total.cases), domainSeconds, threads);
    std::printf("needle power: %zu cases not correctly rounded\n", total.misrounded.size());
    for (const Case& c : total.misrounded)
        printCase("misrounded", c);
    std::printf(
        "reference: %zu cases within 2^-130 ulp of a midpoint (200 bits cannot decide)\n", total.undecided.size());
    for (const Case& c : total.undecided)
        printCase("undecided", c);
    std::printf("hardest cases, nearest a midpoint first:\n");
    for (const auto& [distance, c] : total.hardest)
        std::printf("  distance %lld, ease %d: exact %a, 2^%.1f ulp from a midpoint\n", static_cast<long long>(c.base),
            c.ease, c.exact, std::log2(distance));

    int64_t libraryNeedles = 0;
    for (const Case& c : total.libraryDiffers) {
        if (!needlesMoved(c.base, c.power, c.exact).empty()) {
            ++libraryNeedles;
            printCase("C library moves a needle", c);
        }
    }
    std::printf("C library pow: %zu cases not correctly rounded, %lld of them move a needle rising from 0 or "
                "easing toward 0 V or a section voltage\n",
        total.libraryDiffers.size(), static_cast<long long>(libraryNeedles));
    for (size_t i = 0; i < total.libraryDiffers.size() && i < 20; ++i)
        printCase("C library", total.libraryDiffers[i]);

    std::printf("beyond: %lld random cases with distances up to 2^32 - 1: %zu not correctly rounded, %zu undecided, "
                "C library %zu not correctly rounded\n",
        static_cast<long long>(sample.cases), sample.misrounded.size(), sample.undecided.size(),
        sample.libraryDiffers.size());
    for (const Case& c : sample.misrounded)
        printCase("misrounded", c);
    std::printf("total time %.0f s\n", totalSeconds);
    return total.misrounded.empty() && sample.misrounded.empty() ? 0 : 1;
}

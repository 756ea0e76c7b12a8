// Every one of the 2^32 float inputs through each vector replica of the
// engine's math and through the running C library's own function: the bits
// must be the same for every input, NaNs included, with denormals as the
// engine runs them (flushed to zero and read as zero, as in the block
// callback); with IEEE denormals, every denormal and tiny input and every
// 64th block of inputs elsewhere.
//
//   snarlix-exhaustive-math sin|tanh|tan|sinh [--threads N] [--differences]
//
// sin checks the replicas that follow the sinf build glibc chose in this
// process (the test runs it once as it is and once with
// GLIBC_TUNABLES=glibc.cpu.hwcaps=-FMA, which makes glibc choose its SSE2
// build); tanh, tan and sinh, which glibc builds once, check every replica. Only the
// replicas the CPU runs are checked; the program says which. --differences
// lists inputs where the FMA and SSE2 replicas of sinf differ (the load-time
// spot check holds some). Exit status 0 when everything agrees.

#include "Dsp/VectorMath.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <pmmintrin.h>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>
#include <xmmintrin.h>

namespace VM = FuzzEngine::VectorMath;

namespace
{
std::uint32_t bitsOf (float v)
{
    std::uint32_t b;
    std::memcpy (&b, &v, sizeof b);
    return b;
}

double seconds (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_nsec) * 1e-9;
}

int threadsToUse()
{
    if (const char* omp = std::getenv ("OMP_NUM_THREADS"))
        if (const int n = std::atoi (omp); n > 0)
            return n;
    cpu_set_t set;
    CPU_ZERO (&set);
    if (sched_getaffinity (0, sizeof set, &set) == 0)
        return CPU_COUNT (&set);
    return static_cast<int> (std::thread::hardware_concurrency());
}

struct Checked
{
    const VM::Replica* replica;
    std::atomic<std::uint64_t> mismatches { 0 };
    std::atomic<std::uint32_t> firstMismatch { 0xffffffffu };
};
} // namespace

int main (int argc, char** argv)
{
    const std::string function = argc >= 2 ? argv[1] : "";
    if (function != "sin" && function != "tanh" && function != "tan" && function != "sinh")
    {
        std::fprintf (stderr, "usage: %s sin|tanh|tan|sinh [--threads N] [--differences]\n", argv[0]);
        return 2;
    }
    const bool sin = function == "sin";
    const auto pick = [&] (const VM::Functions& f)
    { return function == "sin" ? f.sin : function == "tanh" ? f.tanh
                                     : function == "tan"    ? f.tan
                                                            : f.sinh; };
    float (*const library1) (float) = function == "sin" ? ::sinf : function == "tanh" ? ::tanhf
                                                               : function == "tan"    ? ::tanf
                                                                                      : ::sinhf;
    int threads = threadsToUse();
    bool differences = false;
    for (int i = 2; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--threads") == 0 && i + 1 < argc)
            threads = std::max (1, std::atoi (argv[++i]));
        else if (std::strcmp (argv[i], "--differences") == 0)
            differences = true;
    }

    const auto library = VM::runningLibrary();
    std::printf ("glibc %s, sinf build: %s, engine's choice: %s\n", library.version != nullptr ? library.version : "(none)",
                 library.sinfIsFmaBuild ? "FMA" : (library.sinfIsOtherBuild ? "other" : "SSE2"), VM::active().name);
    if (library.version == nullptr || std::strcmp (library.version, VM::verifiedVersion) != 0)
        std::printf ("note: the replicas were verified against glibc %s; this is another library\n", VM::verifiedVersion);

    std::vector<Checked> checked (static_cast<size_t> (VM::numReplicas()));
    size_t numChecked = 0;
    const VM::Replica* fmaReplica = nullptr;
    const VM::Replica* sse2Replica = nullptr;
    for (int i = 0; i < VM::numReplicas(); ++i)
    {
        const auto& r = VM::replica (i);
        if (! r.runsHere)
        {
            std::printf ("%s: not run by this CPU, not checked\n", r.functions.name);
            continue;
        }
        if (differences && r.lanes == 16)
            (r.followsFmaBuild ? fmaReplica : sse2Replica) = &r;
        if (sin && r.followsFmaBuild != library.sinfIsFmaBuild)
            continue;
        // Replicas that share a function (tanh serves both sinf builds) are
        // checked once.
        bool same = false;
        for (size_t c = 0; c < numChecked; ++c)
            same = same || pick (checked[c].replica->functions) == pick (r.functions);
        if (same)
            continue;
        checked[numChecked++].replica = &r;
    }
    if (differences)
    {
        if (fmaReplica == nullptr || sse2Replica == nullptr)
            return 2;
        // The positive inputs where the two builds of sinf differ (sinf is
        // odd in both builds).
        std::vector<float> x (1u << 16), y1 (x.size()), y2 (x.size());
        std::uint64_t count = 0;
        for (std::uint64_t start = 0; start < 0x7f800000u; start += x.size())
        {
            for (size_t k = 0; k < x.size(); ++k)
            {
                const auto b = static_cast<std::uint32_t> (start + k);
                std::memcpy (&x[k], &b, sizeof b);
            }
            fmaReplica->functions.sin (x.data(), y1.data(), static_cast<int> (x.size()));
            sse2Replica->functions.sin (x.data(), y2.data(), static_cast<int> (x.size()));
            for (size_t k = 0; k < x.size(); ++k)
                if (bitsOf (y1[k]) != bitsOf (y2[k]) && count++ < 60)
                    std::printf ("%.9g (0x%08" PRIx32 "): FMA %.9g, SSE2 %.9g\n", static_cast<double> (x[k]), bitsOf (x[k]),
                                 static_cast<double> (y1[k]), static_cast<double> (y2[k]));
        }
        std::printf ("%" PRIu64 " positive inputs differ\n", count);
        return 0;
    }

    if (numChecked == 0)
    {
        std::printf ("no replica runs here: nothing checked\n");
        return 77; // skipped
    }

    const double wall0 = seconds (CLOCK_MONOTONIC), cpu0 = seconds (CLOCK_PROCESS_CPUTIME_ID);
    constexpr std::uint64_t blockSize = 1u << 16;
    constexpr std::uint64_t numBlocks = (std::uint64_t { 1 } << 32) / blockSize;
    std::atomic<std::uint64_t> nextBlock { 0 };
    std::mutex printing;

    const auto work = [&]
    {
        std::vector<float> in (blockSize), expected (blockSize), actual (blockSize);
        const unsigned int ieee = _mm_getcsr();
        for (;;)
        {
            const std::uint64_t block = nextBlock.fetch_add (1);
            if (block >= numBlocks)
                break;
            for (std::uint64_t k = 0; k < blockSize; ++k)
            {
                const auto b = static_cast<std::uint32_t> (block * blockSize + k);
                std::memcpy (&in[k], &b, sizeof b);
            }
            // As the block callback runs them, denormals flushed and read as
            // zero: every input. As IEEE has them: the blocks of denormal and
            // tiny inputs (exponent field below 16: |x| < 2^-111, both signs),
            // the only ones whose arithmetic meets denormals, and every 64th
            // block elsewhere, since the replicas use the same operations as
            // the library in either mode.
            const auto top = static_cast<std::uint32_t> ((block * blockSize) >> 23) & 0xffu;
            const bool ieeeToo = top < 16u || block % 64 == 0;
            for (const unsigned int csr : { ieee | _MM_FLUSH_ZERO_ON | _MM_DENORMALS_ZERO_ON, ieee })
            {
                if (csr == ieee && ! ieeeToo)
                    continue;
                _mm_setcsr (csr);
                for (std::uint64_t k = 0; k < blockSize; ++k)
                    expected[k] = library1 (in[k]);
                for (size_t c = 0; c < numChecked; ++c)
                {
                    auto& check = checked[c];
                    const auto f = pick (check.replica->functions);
                    f (in.data(), actual.data(), static_cast<int> (blockSize));
                    for (std::uint64_t k = 0; k < blockSize; ++k)
                        if (bitsOf (actual[k]) != bitsOf (expected[k]))
                        {
                            if (check.mismatches.fetch_add (1) < 5)
                            {
                                std::lock_guard<std::mutex> lock (printing);
                                std::printf ("%s %s: %s(0x%08" PRIx32 " = %.9g) gave 0x%08" PRIx32 ", the library 0x%08" PRIx32 "\n",
                                             check.replica->functions.name, csr == ieee ? "IEEE" : "flushed", function.c_str(), bitsOf (in[k]),
                                             static_cast<double> (in[k]), bitsOf (actual[k]), bitsOf (expected[k]));
                            }
                        }
                }
            }
            _mm_setcsr (ieee);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back (work);
    for (auto& t : pool)
        t.join();

    const double wall = seconds (CLOCK_MONOTONIC) - wall0, cpu = seconds (CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    bool ok = true;
    for (size_t c = 0; c < numChecked; ++c)
    {
        const auto n = checked[c].mismatches.load();
        std::printf ("%s %s: all 2^32 inputs flushed, tiny and 1 in 64 as IEEE: %s (%" PRIu64 " differences)\n", checked[c].replica->functions.name,
                     (function + "f").c_str(), n == 0 ? "same bits" : "DIFFERENT", n);
        ok = ok && n == 0;
    }
    std::printf ("%d threads, %.1f s wall, %.1f s CPU\n", threads, wall, cpu);
    return ok ? 0 : 1;
}

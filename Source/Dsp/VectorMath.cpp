#include "VectorMath.h"

#include "VectorMathIsa.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

#if defined(__GLIBC__) && defined(__x86_64__)
#include <gnu/libc-version.h>
#include <sys/platform/x86.h>
#define SNARLIX_VECTOR_MATH 1
#else
#define SNARLIX_VECTOR_MATH 0
#endif

namespace FuzzEngine::VectorMath
{
namespace
{
void scalarSin (const float* in, float* out, int n) noexcept
{
    for (int k = 0; k < n; ++k)
        out[k] = std::sin (in[k]);
}

void scalarTanh (const float* in, float* out, int n) noexcept
{
    for (int k = 0; k < n; ++k)
        out[k] = std::tanh (in[k]);
}

void scalarTan (const float* in, float* out, int n) noexcept
{
    for (int k = 0; k < n; ++k)
        out[k] = std::tan (in[k]);
}

void scalarSinh (const float* in, float* out, int n) noexcept
{
    for (int k = 0; k < n; ++k)
        out[k] = std::sinh (in[k]);
}

const Functions scalarFunctions { scalarSin, scalarTanh, scalarTan, scalarSinh, "scalar" };

#if SNARLIX_VECTOR_MATH
bool hasAvx2Fma() noexcept
{
    return CPU_FEATURE_ACTIVE (AVX2) && CPU_FEATURE_ACTIVE (FMA);
}

// tanhf, tanf and sinhf (and the expm1f they call) have one build each, the
// baseline one, so the same replicas serve both sinf builds. (sinhf calls
// expf, which has an FMA build, only from 22 up; its replica hands those
// values to glibc.)
Replica replicas[] = {
    { { Isa::sinAvx512Fma, Isa::tanhAvx512, Isa::tanAvx512, Isa::sinhAvx512, "avx512/fma" }, 16, true, false },
    { { Isa::sinAvx512, Isa::tanhAvx512, Isa::tanAvx512, Isa::sinhAvx512, "avx512/sse2" }, 16, false, false },
    { { Isa::sinAvx2Fma, Isa::tanhAvx2, Isa::tanAvx2, Isa::sinhAvx2, "avx2/fma" }, 8, true, false },
    { { Isa::sinAvx2, Isa::tanhAvx2, Isa::tanAvx2, Isa::sinhAvx2, "avx2/sse2" }, 8, false, false },
    { { Isa::sinSse2, Isa::tanhSse2, Isa::tanSse2, Isa::sinhSse2, "sse2/sse2" }, 4, false, false },
};

// What the hardware and the system run, whatever glibc was told to use
// (GLIBC_TUNABLES can turn features off for glibc's own choices).
bool markWhatRunsHere() noexcept
{
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    const bool avx512 = avx2 && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512vl");
    for (auto& r : replicas)
        r.runsHere = r.lanes == 16 ? avx512 : (r.lanes == 8 ? avx2 : true);
    return true;
}
const bool marked = markWhatRunsHere();
#else
Replica replicas[] = { { scalarFunctions, 1, false, false } };
#endif

float librarySin (float x)
{
    return std::sin (x);
}

float libraryTanh (float x)
{
    return std::tanh (x);
}

float libraryTan (float x)
{
    return std::tan (x);
}

float librarySinh (float x)
{
    return std::sinh (x);
}

std::uint32_t bitsOf (float v) noexcept
{
    std::uint32_t b;
    std::memcpy (&b, &v, sizeof b);
    return b;
}

float fromBits (std::uint32_t b) noexcept
{
    float v;
    std::memcpy (&v, &b, sizeof v);
    return v;
}

// Whether the replica gives the library's bits for every spot check, and
// for a sweep of bit patterns (every 2^20th, both signs), in whole arrays
// and in a short tail.
bool agrees (const Functions& f, const Library& library) noexcept
{
    constexpr int chunk = 64;
    float in[chunk], out[chunk];
    const auto check = [&] (int n) noexcept
    {
        const ArrayFunction replicated[] = { f.sin, f.tanh, f.tan, f.sinh };
        float (*const original[]) (float) = { library.sinf, library.tanhf, library.tanf, library.sinhf };
        for (int which = 0; which < 4; ++which)
        {
            replicated[which](in, out, n);
            for (int k = 0; k < n; ++k)
                if (bitsOf (out[k]) != bitsOf (original[which](in[k])))
                    return false;
        }
        return true;
    };

    int n = 0;
    for (int i = 0; i < numSpotChecks; ++i)
        for (const float sign : { 1.0f, -1.0f })
        {
            in[n++] = sign * spotChecks[i];
            if (n == chunk)
            {
                if (! check (n))
                    return false;
                n = 0;
            }
        }
    // A sweep of the whole float line (every 2^20th pattern), then a dense
    // one of the ranges where the polynomials work: sinf and tanf from 2^-12
    // to 120, tanhf, sinhf (and expm1f) from 2^-55 to 22, alternating signs.
    // About 100,000 values, each through the four functions: some 3 ms,
    // once per process, at load.
    struct Sweep
    {
        std::uint32_t from, to, step;
    };
    for (const auto& sweep : { Sweep { 0u, 0xffffffffu, 1u << 20 }, Sweep { 0x39800000u, 0x42f00000u, 4099u },
                               Sweep { 0x24000000u, 0x41b00000u, 8191u } })
        for (std::uint64_t b = sweep.from; b < sweep.to; b += sweep.step)
        {
            const auto pattern = static_cast<std::uint32_t> (b) + 12345u;
            in[n++] = fromBits (sweep.step == (1u << 20) ? pattern : (pattern | ((pattern & 1u) << 31)));
            if (n == chunk)
            {
                if (! check (n))
                    return false;
                n = 0;
            }
        }
    return n == 0 || check (n);
}

const Functions& chooseAtLoad() noexcept
{
    return choose (runningLibrary());
}

std::atomic<const Functions*> activeFunctions { &chooseAtLoad() };
} // namespace

// sinf and tanf: each range of their code (tiny, below pi/4, each quadrant
// below 120, the large reduction, inf and NaN) and the values where sinf's
// FMA and SSE2 builds differ. tanhf and sinhf: zero, below 2^-55 and 2^-28,
// each branch of expm1f they reach (k = 0, +-1, below 23, up to 56, above
// 56), 22 and beyond, inf and NaN. Each is checked with both signs.
const float spotChecks[] = {
    0.0f,
    1.0e-40f,
    FLT_MIN,
    1.0e-20f,
    2.0e-12f,
    1.0e-4f,
    2.4e-4f,
    0.1f,
    0.3f,
    0.5f,
    0.7853981f,
    0.7853982f,
    1.0f,
    1.5f,
    2.0f,
    2.5f,
    3.1415927f,
    4.0f,
    4.712389f,
    5.5f,
    6.2831855f,
    10.0f,
    30.0f,
    100.0f,
    119.99999f,
    120.0f,
    1000.0f,
    1.0e6f,
    1.0e20f,
    FLT_MAX,
    3.5f,
    7.0f,
    8.5f,
    11.0f,
    12.5f,
    16.0f,
    19.0f,
    20.0f,
    21.99f,
    22.0f,
    1.0e-17f,
    3.0e-17f,
    0.34f,
    0.52f,
    0.75f,
    0.9999999f,
    std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::quiet_NaN(),
    // The six positive inputs where glibc's FMA and SSE2 builds of sinf
    // differ (snarlix-exhaustive-math sin --differences)
    53.4225197f,
    81.6797409f,
    81.6821594f,
    84.7253418f,
    103.672516f,
    116.23893f,
};
const int numSpotChecks = static_cast<int> (std::size (spotChecks));

const Functions& scalar() noexcept
{
    return scalarFunctions;
}

int numReplicas() noexcept
{
#if SNARLIX_VECTOR_MATH
    return static_cast<int> (std::size (replicas));
#else
    return 0;
#endif
}

const Replica& replica (int index) noexcept
{
    return replicas[index];
}

Library runningLibrary() noexcept
{
    Library library { nullptr, false, false, 0, librarySin, libraryTanh, libraryTan, librarySinh };
#if SNARLIX_VECTOR_MATH
    (void) marked;
    library.version = gnu_get_libc_version();
    // glibc's own test for its sinf (sysdeps/x86_64/fpu/multiarch/ifunc-fma4.h):
    // FMA and AVX2 usable give the FMA build, else FMA4 the FMA4 build,
    // else the SSE2 build.
    library.sinfIsFmaBuild = hasAvx2Fma();
    library.sinfIsOtherBuild = ! library.sinfIsFmaBuild && CPU_FEATURE_ACTIVE (FMA4);
    library.widestLanes = replicas[0].runsHere ? 16 : (replicas[2].runsHere ? 8 : 4);
#endif
    return library;
}

const Functions& choose (const Library& library) noexcept
{
    if (library.version == nullptr || std::strcmp (library.version, verifiedVersion) != 0 || library.sinfIsOtherBuild)
        return scalarFunctions;
    for (int i = 0; i < numReplicas(); ++i)
    {
        const auto& r = replicas[i];
        if (r.lanes == library.widestLanes && r.followsFmaBuild == library.sinfIsFmaBuild)
            return agrees (r.functions, library) ? r.functions : scalarFunctions;
    }
    return scalarFunctions;
}

const Functions& active() noexcept
{
    return *activeFunctions.load (std::memory_order_relaxed);
}

void setActive (const Functions& functions) noexcept
{
    activeFunctions.store (&functions, std::memory_order_relaxed);
}
} // namespace FuzzEngine::VectorMath

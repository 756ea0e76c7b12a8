#pragma once

// The engine's sinf, tanhf, tanf and sinhf over arrays. Where the C library
// is glibc 2.36 on x86-64, vector replicas give the very bits of its
// functions for every input (all 2^32 are checked by the `exhaustive` tests); they
// are chosen at load only where the running library is that version, its
// choice of sinf build (FMA or SSE2) is one the replicas follow, and a spot
// check over every range of both functions agrees. Anywhere else each value
// goes through the C library's scalar call, as the formulas name it.
// docs/engine.md describes the replicas.
namespace FuzzEngine::VectorMath
{
using ArrayFunction = void (*) (const float* in, float* out, int n) noexcept;

// One way of computing the four functions; out may be in.
struct Functions
{
    ArrayFunction sin;
    ArrayFunction tanh;
    ArrayFunction tan;
    ArrayFunction sinh;
    const char* name; // "scalar", or the lanes and the sinf build, "avx512/fma" ...
};

// The C library's own calls, one value at a time.
const Functions& scalar() noexcept;

// Every replica this build holds, whether or not the CPU runs it: lanes,
// the sinf build it follows, and whether this CPU can run it.
struct Replica
{
    Functions functions;
    int lanes;
    bool followsFmaBuild; // glibc's FMA build of sinf, else its SSE2 build
    bool runsHere;
};
int numReplicas() noexcept;
const Replica& replica (int index) noexcept;

// What the choice looks at, so a test can put a library in front of it
// that is not the running one.
struct Library
{
    const char* version;   // gnu_get_libc_version(), or nullptr where the C library is not glibc
    bool sinfIsFmaBuild;   // glibc's own choice for this CPU: FMA and AVX2 usable
    bool sinfIsOtherBuild; // a build no replica follows (FMA4)
    int widestLanes;       // 16, 8, 4, or 0 where no replica runs
    float (*sinf) (float); // the library's functions, for the spot check
    float (*tanhf) (float);
    float (*tanf) (float);
    float (*sinhf) (float);
};

// The running library as the choice sees it.
Library runningLibrary() noexcept;

// The version the replicas were verified against.
inline constexpr const char* verifiedVersion = "2.36";

// The replica to use for this library, or scalar() where the library is
// not the verified one or the spot check finds a difference.
const Functions& choose (const Library& library) noexcept;

// The values the spot check compares, covering every branch of the four
// functions; numSpotChecks of them.
extern const float spotChecks[];
extern const int numSpotChecks;

// The choice the engine uses, made once at load from runningLibrary().
// Tests can replace it (between blocks, never while audio runs).
const Functions& active() noexcept;
void setActive (const Functions& functions) noexcept;
} // namespace FuzzEngine::VectorMath

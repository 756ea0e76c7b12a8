// The vector replicas of glibc 2.36's sinf, tanhf, tanf and sinhf (with the
// expm1f that tanhf and sinhf call), on N float lanes. Included only by the files that compile
// them for one instruction set each (VectorMathSse2.cpp, VectorMathAvx2.cpp,
// VectorMathAvx512.cpp), each defining SNARLIX_KERNEL_NAMESPACE, and, where
// the instruction set has fused multiply-add, SNARLIX_KERNEL_FMA_DOUBLE_TYPE
// and SNARLIX_KERNEL_FMA_DOUBLE (the intrinsic type and its fmadd).
//
// Each function is glibc's C code done lane by lane: the same operations in
// the same order and precision, every branch computed and the lane's own
// branch selected. The build compiles with -ffp-contract=off, so nothing is
// fused unless written here: glibc's FMA build of sinf fuses exactly the
// multiply-adds its compiler fused (read from its machine code), and those
// are written as fma (...) below; its SSE2 build and tanhf/expm1f (built for
// the baseline x86-64, which has no FMA) fuse nothing. docs/engine.md says
// more; tests/exhaustive/ holds every input against the running glibc.
//
// Only <cstdint> and intrinsics are used, and everything has internal
// linkage, so no inline function compiled for a wider instruction set can
// be picked by the linker for code that runs on a narrower one.

#include <cstddef>
#include <cstdint>
#include <immintrin.h>

// The helpers below pass vectors wider than the baseline registers between
// functions of this file only (internal linkage), so the note that their
// calling convention depends on the instruction set does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

extern "C" float sinf (float) noexcept;
extern "C" float tanf (float) noexcept;
extern "C" float sinhf (float) noexcept;

// Every helper is inlined into the array loops: vectors wider than a
// register would otherwise pass through memory at each call.
#define SNARLIX_KERNEL inline __attribute__ ((always_inline))

namespace SNARLIX_KERNEL_NAMESPACE
{
namespace
{
template <int N>
struct Lanes
{
    typedef float F __attribute__ ((vector_size (4 * N)));
    typedef std::int32_t I __attribute__ ((vector_size (4 * N)));
    typedef std::uint32_t U __attribute__ ((vector_size (4 * N)));
    typedef double D __attribute__ ((vector_size (8 * N)));
    typedef std::int64_t L __attribute__ ((vector_size (8 * N)));
};

template <typename To, typename From>
SNARLIX_KERNEL To bitsAs (From v) noexcept
{
    static_assert (sizeof (To) == sizeof (From));
    To to;
    __builtin_memcpy (&to, &v, sizeof to);
    return to;
}

// a * b + c rounded once, on a vector of doubles: the hardware's fmadd on
// each register-wide part.
template <typename D>
SNARLIX_KERNEL D fma (D a, D b, D c) noexcept
{
#if defined(SNARLIX_KERNEL_FMA_DOUBLE_TYPE)
    using H = SNARLIX_KERNEL_FMA_DOUBLE_TYPE;
    constexpr std::size_t parts = sizeof (D) / sizeof (H);
    static_assert (parts * sizeof (H) == sizeof (D));
    H pa[parts], pb[parts], pc[parts];
    __builtin_memcpy (pa, &a, sizeof a);
    __builtin_memcpy (pb, &b, sizeof b);
    __builtin_memcpy (pc, &c, sizeof c);
    for (std::size_t p = 0; p < parts; ++p)
        pa[p] = SNARLIX_KERNEL_FMA_DOUBLE (pa[p], pb[p], pc[p]);
    D r;
    __builtin_memcpy (&r, pa, sizeof r);
    return r;
#else
    static_assert (sizeof (D) == 0, "no fused multiply-add in this instruction set");
    (void) b;
    (void) c;
    return a;
#endif
}

// mask ? a : b, lane by lane, for a mask of all-ones and all-zeros lanes.
// Written with bitwise operations, which the compiler keeps in vector
// registers at any width (its own ?: splits vectors wider than a register
// into scalars).
template <typename M, typename V>
SNARLIX_KERNEL V select (M mask, V a, V b) noexcept
{
    static_assert (sizeof (M) == sizeof (V));
    return bitsAs<V> ((bitsAs<M> (a) & mask) | (bitsAs<M> (b) & ~mask));
}

// Whether any lane of a mask is set.
template <typename I>
SNARLIX_KERNEL bool anyLane (I mask) noexcept
{
    constexpr std::size_t words = sizeof (I) / sizeof (std::uint64_t);
    std::uint64_t w[words];
    __builtin_memcpy (w, &mask, sizeof w);
    std::uint64_t any = 0;
    for (std::size_t k = 0; k < words; ++k)
        any |= w[k];
    return any != 0;
}

// glibc's __sincosf_table[0] and [1] (the second negates the cosine).
constexpr double sinS1 = -0x1.555545995a603p-3;
constexpr double sinS2 = 0x1.1107605230bc4p-7;
constexpr double sinS3 = -0x1.994eb3774cf24p-13;
constexpr double cosC0 = 0x1p0;
constexpr double cosC1 = -0x1.ffffffd0c621cp-2;
constexpr double cosC2 = 0x1.55553e1068f19p-5;
constexpr double cosC3 = -0x1.6c087e89a359dp-10;
constexpr double cosC4 = 0x1.99343027bf8c3p-16;
constexpr double hpiInv = 0x1.45F306DC9C883p+23; // 2/pi * 2^24
constexpr double hpi = 0x1.921FB54442D18p0;

// sinf on N lanes. |y| < pi/4 and |y| < 120 are computed here; the rare
// larger finite values (glibc's 192-bit reduction) are handed to glibc's
// own sinf, lane by lane.
template <int N, bool withFma>
SNARLIX_KERNEL void sinLanes (const float* in, float* out) noexcept
{
    using F = typename Lanes<N>::F;
    using I = typename Lanes<N>::I;
    using U = typename Lanes<N>::U;
    using D = typename Lanes<N>::D;
    using L = typename Lanes<N>::L;

    F y;
    __builtin_memcpy (&y, in, sizeof y);
    const U top = (bitsAs<U> (y) >> 20) & 0x7ffu;
    const I tiny = top < 0x398u;     // |y| < 2^-12: sin y is y
    const I small = top < 0x3f4u;    // |y| < pi/4: no reduction
    const I fast = top < 0x42fu;     // |y| < 120: one multiply-subtract
    const I special = top >= 0x7f8u; // inf, NaN

    const D x = __builtin_convertvector(y, D);
    // Reduction: n is the quadrant, taken only where it is used (elsewhere
    // r is set to 0, so the conversion stays in range).
    const L fastWide = __builtin_convertvector(fast & ~small, L);
    const D r = select (fastWide, x * hpiInv, D {});
    I n = bitsAs<I> ((bitsAs<U> (__builtin_convertvector(r, I)) + 0x800000u)) >> 24;
    const D nd = __builtin_convertvector(n, D);
    D xr;
    if constexpr (withFma)
        xr = fma (-nd, D {} + hpi, x);
    else
        xr = x - nd * hpi;
    const L smallWide = __builtin_convertvector(small, L);
    xr = select (smallWide, x, xr);

    // The quadrant's sign (+1, -1, -1, +1 for n & 3 = 0 .. 3) and table 1's
    // negated cosine (n & 2), formed as integers: the compiler splits
    // comparisons of vectors of 64-bit lanes into scalars.
    const D sign = __builtin_convertvector(1 - 2 * ((n ^ (n >> 1)) & 1), D);
    const D negateCos = __builtin_convertvector(1 - (n & 2), D);
    const L oddWide = __builtin_convertvector(-(n & 1), L);
    const D xs = xr * sign;
    const D x2 = xr * xr;

    const D S1 = D {} + sinS1, S2 = D {} + sinS2, S3 = D {} + sinS3;
    const D C0 = negateCos * cosC0, C1 = negateCos * cosC1, C2 = negateCos * cosC2, C3 = negateCos * cosC3, C4 = negateCos * cosC4;

    D even, odd;
    {
        const D x3 = xs * x2;
        const D x7 = x3 * x2;
        if constexpr (withFma)
        {
            const D s1 = fma (x2, S3, S2);
            const D s = fma (x3, S1, xs);
            even = fma (x7, s1, s);
        }
        else
        {
            const D s1 = S2 + x2 * S3;
            const D s = xs + x3 * S1;
            even = s + x7 * s1;
        }
    }
    {
        const D x4 = x2 * x2;
        const D x6 = x4 * x2;
        if constexpr (withFma)
        {
            const D c2 = fma (x2, C4, C3);
            const D c1 = fma (x2, C1, C0);
            const D c = fma (x4, C2, c1);
            odd = fma (x6, c2, c);
        }
        else
        {
            const D c2 = C3 + x2 * C4;
            const D c1 = C0 + x2 * C1;
            const D c = c1 + x4 * C2;
            odd = c + x6 * c2;
        }
    }
    const F poly = __builtin_convertvector(select (oddWide, odd, even), F);
    F result = tiny != 0 ? y : poly;
    result = special != 0 ? (y - y) / (y - y) : result;
    // out may be in: the large values are taken from y.
    const I large = ~fast & ~special;
    if (anyLane (large))
        for (int j = 0; j < N; ++j)
            if (large[j] != 0)
                result[j] = sinf (y[j]);
    __builtin_memcpy (out, &result, sizeof result);
}

// glibc's __expm1f for the arguments tanhf and sinhf give it: finite,
// -2 < a < 44 (tanhf), 0 < a < 22 (sinhf).
template <int N>
SNARLIX_KERNEL typename Lanes<N>::F expm1Bounded (typename Lanes<N>::F a) noexcept
{
    using F = typename Lanes<N>::F;
    using I = typename Lanes<N>::I;
    using U = typename Lanes<N>::U;

    constexpr float one = 1.0f, ln2Hi = 6.9313812256e-01f, ln2Lo = 9.0580006145e-06f, invln2 = 1.4426950216e+00f;
    constexpr float q1 = -3.3333335072e-02f, q2 = 1.5873016091e-03f, q3 = -7.9365076090e-05f, q4 = 4.0082177293e-06f,
                    q5 = -2.0109921195e-07f;

    const U hxSigned = bitsAs<U> (a);
    const I negative = (hxSigned & 0x80000000u) != 0u;
    const U hx = hxSigned & 0x7fffffffu;
    const I reduce = hx > 0x3eb17218u; // |a| > ln2 / 2
    const I near = hx < 0x3F851592u;   // |a| < 1.5 ln2
    const I tiny = hx < 0x33000000u;   // |a| < 2^-25: the result is a

    // Argument reduction, both forms.
    const F hiNear = negative != 0 ? a + ln2Hi : a - ln2Hi;
    const F loNear = negative != 0 ? F {} - ln2Lo : F {} + ln2Lo;
    const I kNear = negative != 0 ? I {} - 1 : I {} + 1;
    const F kf = invln2 * a + (negative != 0 ? F {} - 0.5f : F {} + 0.5f);
    const I kFar = __builtin_convertvector((reduce & ~near) != 0 ? kf : F {}, I);
    const F tFar = __builtin_convertvector(kFar, F);
    const F hiFar = a - tFar * ln2Hi;
    const F loFar = tFar * ln2Lo;
    const F hi = near != 0 ? hiNear : hiFar;
    const F lo = near != 0 ? loNear : loFar;
    const I k = reduce != 0 ? (near != 0 ? kNear : kFar) : I {};
    const F xReduced = hi - lo;
    const F c = (hi - xReduced) - lo;
    const F x = reduce != 0 ? xReduced : a;

    const F hfx = 0.5f * x;
    const F hxs = x * hfx;
    const F r1 = one + hxs * (q1 + hxs * (q2 + hxs * (q3 + hxs * (q4 + hxs * q5))));
    const F t = 3.0f - r1 * hfx;
    F e = hxs * ((r1 - t) / (6.0f - x * t));
    const F result0 = x - (x * e - hxs);

    e = (x * (e - c) - c);
    e -= hxs;
    const F resultMinus1 = 0.5f * (x - e) - 0.5f;
    const F resultPlus1 = x < -0.25f ? -2.0f * (e - (x + 0.5f)) : one + 2.0f * (x - e);
    const U kShift = bitsAs<U> (k) << 23;
    const F far = bitsAs<F> (bitsAs<U> (one - (e - x)) + kShift) - one;
    const I lowK = k < 23;
    const U kLow = bitsAs<U> ((lowK & (k >= 2)) != 0 ? k : I {} + 2); // shifts stay in range in every lane
    // glibc forms 1 - 2^-k as the bits 0x3f800000 - (0x1000000 >> k); the
    // float subtraction gives the same value exactly (2 <= k < 23) without a
    // shift by a per-lane count, which SSE2 does not have.
    const F tLow = one - bitsAs<F> ((0x7fu - kLow) << 23);
    const F resultLow = bitsAs<F> (bitsAs<U> (tLow - (e - x)) + kShift);
    const U kHigh = bitsAs<U> ((~lowK & (k <= 56)) != 0 ? k : I {} + 23);
    const F tHigh = bitsAs<F> ((0x7fu - kHigh) << 23);
    F yHigh = x - (e + tHigh);
    yHigh += one;
    const F resultHigh = bitsAs<F> (bitsAs<U> (yHigh) + kShift);

    F result = lowK != 0 ? resultLow : resultHigh;
    result = ((k <= -2) | (k > 56)) != 0 ? far : result;
    result = k == 1 ? resultPlus1 : result;
    result = k == -1 ? resultMinus1 : result;
    result = k == 0 ? result0 : result;
    return tiny != 0 ? a : result;
}

// glibc's __tanhf on N lanes.
template <int N>
SNARLIX_KERNEL void tanhLanes (const float* in, float* out) noexcept
{
    using F = typename Lanes<N>::F;
    using I = typename Lanes<N>::I;
    using U = typename Lanes<N>::U;

    constexpr float one = 1.0f, two = 2.0f, tiny = 1.0e-30f;

    F x;
    __builtin_memcpy (&x, in, sizeof x);
    const U jx = bitsAs<U> (x);
    const U ix = jx & 0x7fffffffu;
    const I positive = (jx & 0x80000000u) == 0u;
    const F ax = bitsAs<F> (ix);

    const I special = ix >= 0x7f800000u;
    const I saturated = ix >= 0x41b00000u; // |x| >= 22
    const I zero = ix == 0u;
    const I small = ix < 0x24000000u; // |x| < 2^-55
    const I atLeastOne = ix >= 0x3f800000u;

    // Lanes whose expm1f is not used get 0, a harmless argument.
    const I viaExpm1 = ~saturated & ~small;
    const F a = viaExpm1 != 0 ? (atLeastOne != 0 ? two * ax : -two * ax) : F {};
    const F t = expm1Bounded<N> (a);
    // one - two / (t + two) or -t / (t + two): one division serves both.
    const F quotient = (atLeastOne != 0 ? F {} + two : -t) / (t + two);
    const F z = atLeastOne != 0 ? one - quotient : quotient;
    const F zBig = F {} + one - tiny;

    F result = positive != 0 ? z : -z;
    result = small != 0 ? x * (one + x) : result;
    result = zero != 0 ? x : result;
    result = saturated != 0 ? (positive != 0 ? zBig : -zBig) : result;
    if (anyLane (special))
        result = special != 0 ? (positive != 0 ? one / x + one : one / x - one) : result;
    __builtin_memcpy (out, &result, sizeof result);
}

// glibc's __ieee754_sinhf on N lanes for |x| < 22, where it uses expm1f; the
// rare other values (where it calls expf, whose build depends on the CPU,
// and inf and NaN) go to glibc's own sinhf, lane by lane.
template <int N>
SNARLIX_KERNEL void sinhLanes (const float* in, float* out) noexcept
{
    using F = typename Lanes<N>::F;
    using I = typename Lanes<N>::I;
    using U = typename Lanes<N>::U;

    constexpr float one = 1.0f;

    F x;
    __builtin_memcpy (&x, in, sizeof x);
    const U jx = bitsAs<U> (x);
    const U ix = jx & 0x7fffffffu;
    const F h = (jx & 0x80000000u) != 0u ? F {} - 0.5f : F {} + 0.5f;
    const I viaExpm1 = ix < 0x41b00000u; // |x| < 22
    const I tiny = ix < 0x31800000u;     // |x| < 2^-28: sinh x is x
    const I belowOne = ix < 0x3f800000u;

    const F t = expm1Bounded<N> (viaExpm1 != 0 ? bitsAs<F> (ix) : F {});
    F result = belowOne != 0 ? h * (2.0f * t - t * t / (t + one)) : h * (t + t / (t + one));
    result = tiny != 0 ? x : result;
    const I elsewhere = ~viaExpm1;
    if (anyLane (elsewhere))
        for (int j = 0; j < N; ++j)
            if (elsewhere[j] != 0)
                result[j] = sinhf (x[j]);
    __builtin_memcpy (out, &result, sizeof result);
}

// glibc's __kernel_tanf (x, y, iy) on N lanes, iy +1 or -1 per lane.
template <int N>
SNARLIX_KERNEL typename Lanes<N>::F kernelTan (typename Lanes<N>::F x, typename Lanes<N>::F y, typename Lanes<N>::I iy) noexcept
{
    using F = typename Lanes<N>::F;
    using I = typename Lanes<N>::I;
    using U = typename Lanes<N>::U;

    constexpr float one = 1.0f, pio4 = 7.8539812565e-01f, pio4lo = 3.7748947079e-08f;
    constexpr float T0 = 3.3333334327e-01f, T1 = 1.3333334029e-01f, T2 = 5.3968254477e-02f, T3 = 2.1869488060e-02f,
                    T4 = 8.8632395491e-03f, T5 = 3.5920790397e-03f, T6 = 1.4562094584e-03f, T7 = 5.8804126456e-04f,
                    T8 = 2.4646313977e-04f, T9 = 7.8179444245e-05f, T10 = 7.1407252108e-05f, T11 = -1.8558637748e-05f,
                    T12 = 2.5907305826e-05f;

    const U hxBits = bitsAs<U> (x);
    const I hx = bitsAs<I> (hxBits);
    const U ix = hxBits & 0x7fffffffu;
    const I negative = hx < 0;
    const F sgn = __builtin_convertvector(1 - ((hx >> 30) & 2), F);
    const F iyf = __builtin_convertvector(iy, F);

    // |x| < 2^-13.
    const I tiny = ix < 0x39000000u;
    const F tinyResult = ((ix | bitsAs<U> (iy + 1)) == 0u) != 0 ? one / bitsAs<F> (ix) : (iy == 1 ? x : -one / x);

    // |x| >= 0.6744: tan(pi/4 - x).
    const I big = ix >= 0x3f2ca140u;
    const F xn = negative != 0 ? -x : x;
    const F yn = negative != 0 ? -y : y;
    const F zb = pio4 - xn;
    const F wb = pio4lo - yn;
    const F xb = zb + wb;
    const I nearPio4 = (bitsAs<U> (xb) & 0x7fffffffu) < 0x39000000u; // fabsf (x) < 0x1p-13f
    const F nearResult = __builtin_convertvector((1 - ((hx >> 30) & 2)) * iy, F) * (1.0f - __builtin_convertvector(2 * iy, F) * xb);
    const F xs = big != 0 ? xb : x;
    const F ys = big != 0 ? F {} : y;

    const F z = xs * xs;
    const F w = z * z;
    F r = T1 + w * (T3 + w * (T5 + w * (T7 + w * (T9 + w * T11))));
    F v = z * (T2 + w * (T4 + w * (T6 + w * (T8 + w * (T10 + w * T12)))));
    const F s = z * xs;
    r = ys + z * (s * (r + v) + ys);
    r += T0 * s;
    const F sum = xs + r;

    const F bigResult = sgn * (iyf - 2.0f * (xs - (sum * sum / (sum + iyf) - r)));

    // iy = -1: -1 / (x + r), computed accurately.
    const F zc = bitsAs<F> (bitsAs<U> (sum) & 0xfffff000u);
    const F vc = r - (zc - xs);
    const F a = -1.0f / sum;
    const F tc = bitsAs<F> (bitsAs<U> (a) & 0xfffff000u);
    const F sc = 1.0f + tc * zc;
    const F minusResult = tc + a * (sc + tc * vc);

    F result = iy == 1 ? sum : minusResult;
    result = big != 0 ? (nearPio4 != 0 ? nearResult : bigResult) : result;
    return tiny != 0 ? tinyResult : result;
}

// glibc's __tanf on N lanes: |x| < 120 here, with its rem_pio2f's fast
// reduction (no fused multiply-add: tanf has one build, the baseline one);
// larger finite values go to glibc's own tanf, lane by lane.
template <int N>
SNARLIX_KERNEL void tanLanes (const float* in, float* out) noexcept
{
    using F = typename Lanes<N>::F;
    using I = typename Lanes<N>::I;
    using U = typename Lanes<N>::U;
    using D = typename Lanes<N>::D;
    using L = typename Lanes<N>::L;

    F x;
    __builtin_memcpy (&x, in, sizeof x);
    const U ix = bitsAs<U> (x) & 0x7fffffffu;
    const I direct = ix <= 0x3f490fdau; // |x| <= pi/4
    const I special = ix >= 0x7f800000u;
    const I fast = (bitsAs<U> (x) >> 20 & 0x7ffu) < 0x42fu; // abstop12 (x) < abstop12 (120)

    const D dx = __builtin_convertvector(x, D);
    const L reduceWide = __builtin_convertvector(fast & ~direct, L);
    const D r = select (reduceWide, dx * hpiInv, D {});
    const I n = bitsAs<I> ((bitsAs<U> (__builtin_convertvector(r, I)) + 0x800000u)) >> 24;
    const D reduced = dx - __builtin_convertvector(n, D) * hpi;
    const F y0 = __builtin_convertvector(reduced, F);
    const F y1 = __builtin_convertvector(reduced - __builtin_convertvector(y0, D), F);

    const F kx = direct != 0 ? x : y0;
    const F ky = direct != 0 ? F {} : y1;
    const I iy = direct != 0 ? I {} + 1 : 1 - ((n & 1) << 1);
    F result = kernelTan<N> (kx, ky, iy);
    result = special != 0 ? x - x : result;
    const I large = ~fast & ~special;
    if (anyLane (large))
        for (int j = 0; j < N; ++j)
            if (large[j] != 0)
                result[j] = tanf (x[j]);
    __builtin_memcpy (out, &result, sizeof result);
}

// A whole array, N values at a time; the rest through a padded copy.
template <std::size_t N, void (*lanes) (const float*, float*)>
inline void overArray (const float* in, float* out, int n) noexcept
{
    constexpr int lanesPerCall = static_cast<int> (N);
    int k = 0;
    for (; k + lanesPerCall <= n; k += lanesPerCall)
        lanes (in + k, out + k);
    if (k < n)
    {
        float a[N] = {}, b[N];
        for (int j = 0; k + j < n; ++j)
            a[j] = in[k + j];
        lanes (a, b);
        for (int j = 0; k + j < n; ++j)
            out[k + j] = b[j];
    }
}
} // namespace
} // namespace SNARLIX_KERNEL_NAMESPACE

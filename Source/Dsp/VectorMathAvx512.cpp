// The replicas on 16 lanes of AVX-512, with and without fused
// multiply-add (glibc's FMA and SSE2 builds of sinf). This file alone is
// compiled with -mavx512f -mavx512dq -mavx512vl -mavx2 -mfma
// (CMakeLists.txt), and runs only where the CPU has them all.
#include <cstdint> // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__) && defined(__x86_64__)

#define SNARLIX_KERNEL_NAMESPACE SnarlixVectorMathAvx512
#define SNARLIX_KERNEL_FMA_DOUBLE_TYPE __m512d
#define SNARLIX_KERNEL_FMA_DOUBLE _mm512_fmadd_pd
#include "VectorMathIsa.h"
#include "VectorMathKernels.h"

namespace FuzzEngine::VectorMath::Isa
{
void sinAvx512 (const float* in, float* out, int n) noexcept
{
    SnarlixVectorMathAvx512::overArray<16, SnarlixVectorMathAvx512::sinLanes<16, false>> (in, out, n);
}

void sinAvx512Fma (const float* in, float* out, int n) noexcept
{
    SnarlixVectorMathAvx512::overArray<16, SnarlixVectorMathAvx512::sinLanes<16, true>> (in, out, n);
}

void tanhAvx512 (const float* in, float* out, int n) noexcept
{
    SnarlixVectorMathAvx512::overArray<16, SnarlixVectorMathAvx512::tanhLanes<16>> (in, out, n);
}
void tanAvx512 (const float* in, float* out, int n) noexcept
{
    SnarlixVectorMathAvx512::overArray<16, SnarlixVectorMathAvx512::tanLanes<16>> (in, out, n);
}

void sinhAvx512 (const float* in, float* out, int n) noexcept
{
    SnarlixVectorMathAvx512::overArray<16, SnarlixVectorMathAvx512::sinhLanes<16>> (in, out, n);
}
} // namespace FuzzEngine::VectorMath::Isa

#endif

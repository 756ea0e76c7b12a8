// The replicas on 8 lanes of AVX2, with and without fused multiply-add
// (glibc's FMA and SSE2 builds of sinf). This file alone is compiled with
// -mavx2 -mfma (CMakeLists.txt), and runs only where the CPU has both.
#include <cstdint> // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__) && defined(__x86_64__)

#define SNARLIX_KERNEL_NAMESPACE SnarlixVectorMathAvx2
#define SNARLIX_KERNEL_FMA_DOUBLE_TYPE __m256d
#define SNARLIX_KERNEL_FMA_DOUBLE _mm256_fmadd_pd
#include "VectorMathIsa.h"
#include "VectorMathKernels.h"

namespace FuzzEngine::VectorMath::Isa
{
void sinAvx2 (const float* in, float* out, int n) noexcept
{
    SnarlixVectorMathAvx2::overArray<8, SnarlixVectorMathAvx2::sinLanes<8, false>> (in, out, n);
}

void sinAvx2Fma (const float* in, float* out, int n) noexcept
{
    SnarlixVectorMathAvx2::overArray<8, SnarlixVectorMathAvx2::sinLanes<8, true>> (in, out, n);
}

void tanhAvx2 (const float* in, float* out, int n) noexcept
{
    SnarlixVectorMathAvx2::overArray<8, SnarlixVectorMathAvx2::tanhLanes<8>> (in, out, n);
}
void tanAvx2 (const float* in, float* out, int n) noexcept
{
    SnarlixVectorMathAvx2::overArray<8, SnarlixVectorMathAvx2::tanLanes<8>> (in, out, n);
}

void sinhAvx2 (const float* in, float* out, int n) noexcept
{
    SnarlixVectorMathAvx2::overArray<8, SnarlixVectorMathAvx2::sinhLanes<8>> (in, out, n);
}
} // namespace FuzzEngine::VectorMath::Isa

#endif

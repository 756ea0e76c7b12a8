// The replicas on 4 lanes of SSE2 (every x86-64 CPU), without fused
// multiply-add: glibc's SSE2 build of sinf.
#include <cstdint> // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__) && defined(__x86_64__)

#define SNARLIX_KERNEL_NAMESPACE SnarlixVectorMathSse2
#include "VectorMathIsa.h"
#include "VectorMathKernels.h"

namespace FuzzEngine::VectorMath::Isa
{
void sinSse2 (const float* in, float* out, int n) noexcept
{
    SnarlixVectorMathSse2::overArray<4, SnarlixVectorMathSse2::sinLanes<4, false>> (in, out, n);
}

void tanhSse2 (const float* in, float* out, int n) noexcept
{
    SnarlixVectorMathSse2::overArray<4, SnarlixVectorMathSse2::tanhLanes<4>> (in, out, n);
}
void tanSse2 (const float* in, float* out, int n) noexcept
{
    SnarlixVectorMathSse2::overArray<4, SnarlixVectorMathSse2::tanLanes<4>> (in, out, n);
}

void sinhSse2 (const float* in, float* out, int n) noexcept
{
    SnarlixVectorMathSse2::overArray<4, SnarlixVectorMathSse2::sinhLanes<4>> (in, out, n);
}
} // namespace FuzzEngine::VectorMath::Isa

#endif

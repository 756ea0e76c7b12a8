/*
 * Declares the sin, tanh, tan and sinh array functions for each instruction set with plain pointer
 * signatures, so VectorMath.cpp can put their addresses in its replica table without using vector
 * types itself.
 */
#pragma once

// The array functions each instruction set's file compiles (glibc on
// x86-64 only); VectorMath.cpp chooses among them.
namespace FuzzEngine::VectorMath::Isa
{
// Each signature, noexcept included, must match ArrayFunction, or the replica table no longer
// compiles.
void sinSse2 (const float* in, float* out, int n) noexcept;
void tanhSse2 (const float* in, float* out, int n) noexcept;
// Needs a CPU with FMA too, despite its name: its source file is built with -mfma, so runsHere
// requires both features.
void sinAvx2 (const float* in, float* out, int n) noexcept;
void sinAvx2Fma (const float* in, float* out, int n) noexcept;
void tanhAvx2 (const float* in, float* out, int n) noexcept;
void sinAvx512 (const float* in, float* out, int n) noexcept;
void sinAvx512Fma (const float* in, float* out, int n) noexcept;
void tanhAvx512 (const float* in, float* out, int n) noexcept;
void tanSse2 (const float* in, float* out, int n) noexcept;
void sinhSse2 (const float* in, float* out, int n) noexcept;
void tanAvx2 (const float* in, float* out, int n) noexcept;
void sinhAvx2 (const float* in, float* out, int n) noexcept;
void tanAvx512 (const float* in, float* out, int n) noexcept;
void sinhAvx512 (const float* in, float* out, int n) noexcept;
} // namespace FuzzEngine::VectorMath::Isa

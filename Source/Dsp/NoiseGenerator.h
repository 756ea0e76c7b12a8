#pragma once

#include <cstdlib>

#if defined(__GLIBC__)
#include <cstdint>
#include <cstring>
#endif

namespace FuzzEngine
{
// The random numbers behind Hiss's noise, one generator per plug-in
// instance.
//
// glibc's rand() takes a process-wide lock on every call, so Hiss tracks
// on several of a host's audio threads would queue on it (and sleep in the
// kernel when it is contended). On glibc each instance therefore runs the
// C library's own generator through its reentrant interface, over a state
// of its own: the same algorithm and the same 128-byte state rand() uses,
// started from the state rand() has before anyone seeds it. A fresh
// instance draws exactly the sequence a fresh process's rand() would, and
// no other code in the process can move it.
//
// Elsewhere the platform's rand() is used as it is: its state is per
// thread (Windows) or unlocked (macOS), and the plug-in never seeds it.
class NoiseGenerator
{
public:
    // The largest value next() returns; Hiss scales by its half.
    static constexpr int maxValue = RAND_MAX;

    // ownsItsState: whether draws elsewhere in the process (rand(), other
    // instances) leave this generator's sequence alone.

#if defined(__GLIBC__)
    static constexpr bool ownsItsState = true;

    NoiseGenerator() noexcept
    {
        reset();
    }

    // glibc's random_r (stdlib/random_r.c) for the additive generator
    // initstate_r sets up over a 128-byte state, written out here so that
    // the compiler can inline it into Hiss's loop: the same two pointers
    // moving over the same table, the same sum and shift. It neither locks
    // nor allocates nor enters the kernel. Any other kind of state goes to
    // random_r itself.
    int next() noexcept
    {
        if (data.rand_type == 0)
        {
            std::int32_t value = 0;
            random_r (&data, &value);
            return static_cast<int> (value);
        }
        std::int32_t* front = data.fptr;
        std::int32_t* rear = data.rptr;
        const std::uint32_t value = static_cast<std::uint32_t> (*front) + static_cast<std::uint32_t> (*rear);
        *front = static_cast<std::int32_t> (value);
        ++front;
        if (front >= data.end_ptr)
        {
            front = data.state;
            ++rear;
        }
        else
        {
            ++rear;
            if (rear >= data.end_ptr)
                rear = data.state;
        }
        data.fptr = front;
        data.rptr = rear;
        return static_cast<int> (value >> 1);
    }

    // Back to the state of a new instance. initstate_r writes through the
    // old state pointer, so it is cleared first.
    void reset() noexcept
    {
        std::memset (&data, 0, sizeof data);
        std::memset (state, 0, sizeof state);
        initstate_r (1, state, sizeof state, &data);
    }

private:
    struct random_data data;
    alignas (std::int32_t) char state[128];

#else
    static constexpr bool ownsItsState = false;

    NoiseGenerator() noexcept = default;

    int next() noexcept
    {
        return std::rand();
    }

    // Only tests and the command-line renderer reset; the plug-in never
    // seeds the platform's generator itself.
    void reset() noexcept
    {
        std::srand (1);
    }
#endif

public:
    // The glibc state holds pointers into itself.
    NoiseGenerator (const NoiseGenerator&) = delete;
    NoiseGenerator& operator= (const NoiseGenerator&) = delete;
};
} // namespace FuzzEngine

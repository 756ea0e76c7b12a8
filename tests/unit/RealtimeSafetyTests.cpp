#include <gtest/gtest.h>

#include "Parameters.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#define SNARLIX_HAS_MXCSR 1
#else
#define SNARLIX_HAS_MXCSR 0
#endif

// The audio thread must not allocate, lock or draw from the C library's
// shared generator. Every allocation of this process, and every call of
// rand, random and pthread_mutex_lock, is seen here, but only counted on a
// thread while it has counting switched on (a thread-local depth), so the
// rest of the suite runs as usual.
namespace
{
thread_local int countingDepth = 0;
std::atomic<long> allocationCount { 0 };

inline void noteAllocation() noexcept
{
    if (countingDepth > 0)
        allocationCount.fetch_add (1, std::memory_order_relaxed);
}

struct SharedStateCalls
{
    std::atomic<long> rand { 0 }, random { 0 }, mutexLock { 0 };
};
SharedStateCalls sharedStateCalls;

inline void noteCall (std::atomic<long>& counter) noexcept
{
    if (countingDepth > 0)
        counter.fetch_add (1, std::memory_order_relaxed);
}

class CountAllocations
{
public:
    CountAllocations() noexcept
        : start (allocationCount.load()) { ++countingDepth; }
    ~CountAllocations() { stop(); }

    void stop() noexcept
    {
        if (running)
            --countingDepth;
        running = false;
    }

    long count() const noexcept { return allocationCount.load() - start; }

private:
    long start;
    bool running = true;
};
} // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SNARLIX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SNARLIX_SANITIZED 1
#endif
#endif

#if defined(SNARLIX_SANITIZED)
// The sanitizers own malloc and operator new; they call these hooks for
// every allocation instead.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, size_t),
                                                          void (*freeHook) (const volatile void*));
namespace
{
void sanitizerMallocHook (const volatile void*, size_t)
{
    noteAllocation();
}
void sanitizerFreeHook (const volatile void*) {}
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (sanitizerMallocHook, sanitizerFreeHook);
} // namespace
#else
// glibc lets a program replace malloc and its siblings; the replacements
// forward to glibc's own allocator, so memory from either side may be freed
// by the other.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void __libc_free (void*);

    void* malloc (size_t size) noexcept
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size) noexcept
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, size_t size) noexcept
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }

    void free (void* p) noexcept
    {
        __libc_free (p);
    }
}

// The global operators, all forms, so an allocation through new is counted
// even where the standard library would not go through malloc.
namespace
{
void* allocate (std::size_t size)
{
    noteAllocation();
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    const auto a = static_cast<std::size_t> (alignment);
    const auto rounded = ((size == 0 ? 1 : size) + a - 1) / a * a;
    if (auto* p = std::aligned_alloc (a, rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t a)
{
    return allocateAligned (size, a);
}
void* operator new[] (std::size_t size, std::align_val_t a)
{
    return allocateAligned (size, a);
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, const std::nothrow_t&) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}

#include <dlfcn.h>
#include <pthread.h>

// rand, random and pthread_mutex_lock, counted and handed on to the C
// library's own. The real functions are looked up without a lock or a
// function-local static (whose guard may itself lock).
#define SNARLIX_COUNTS_SHARED_STATE_CALLS 1
namespace
{
template <typename Function>
Function nextDefinition (std::atomic<void*>& slot, const char* name) noexcept
{
    void* f = slot.load (std::memory_order_acquire);
    if (f == nullptr)
    {
        f = dlsym (RTLD_NEXT, name);
        slot.store (f, std::memory_order_release);
    }
    return reinterpret_cast<Function> (f);
}
std::atomic<void*> realRand { nullptr }, realRandom { nullptr }, realMutexLock { nullptr };
} // namespace

extern "C"
{
    int rand() noexcept
    {
        noteCall (sharedStateCalls.rand);
        return nextDefinition<int (*)()> (realRand, "rand")();
    }

    long random() noexcept
    {
        noteCall (sharedStateCalls.random);
        return nextDefinition<long (*)()> (realRandom, "random")();
    }

    int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
    {
        noteCall (sharedStateCalls.mutexLock);
        return nextDefinition<int (*) (pthread_mutex_t*)> (realMutexLock, "pthread_mutex_lock") (mutex);
    }
}
#endif

namespace
{
using TestHelpers::setRaw;

bool useLayout (SnarlixAudioProcessor& p, int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! p.setBusesLayout (layout))
        return false;
    p.prepareToPlay (48000.0, 4096);
    return true;
}

// Music-like values with denormals, zeros and the largest gains' edges mixed in.
void fill (juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            float v = 0.8f * std::sin (0.013f * static_cast<float> (i) + static_cast<float> (ch));
            if (i % 5 == 1)
                v = 1.0e-40f; // a denormal
            if (i % 7 == 3)
                v = -FLT_MIN / 4.0f;
            buffer.setSample (ch, i, v);
        }
}

#if SNARLIX_HAS_MXCSR
constexpr unsigned int defaultCsr = 0x1F80;               // all exceptions masked, round to nearest
constexpr unsigned int flushingCsr = defaultCsr | 0x8040; // the same with FTZ and DAZ on
constexpr unsigned int controlBits = 0xFFC0;              // not the sticky exception flags
#endif
} // namespace

// Every mode, bypassed or not, every channel layout and a spread of block
// sizes, starting from the processor's very first block: no allocation, and
// the caller's floating-point control word comes back as it was.
TEST (RealtimeSafety, ProcessBlockAllocatesNothingAndRestoresTheFpuState)
{
    {
        // The counter must see what it is meant to catch.
        CountAllocations counting;
        auto* volatile raw = std::malloc (24);
        std::free (raw);
        auto* volatile object = new int (3);
        delete object;
        counting.stop();
        ASSERT_GE (counting.count(), 2) << "allocation counting does not work in this build";
    }

    const int sizes[] = { 0, 1, 2, 7, 64, 255, 256, 257, 512, 1000, 4096 };

    for (const int channels : { 1, 2 })
    {
        SnarlixAudioProcessor p;
        ASSERT_TRUE (useLayout (p, channels));
        juce::MidiBuffer midi;

        for (const int mode : { 0, 1, 2 })
            for (const float bypass : { 0.0f, 1.0f })
                for (const int n : sizes)
                {
                    setRaw (p, ParamIDs::mode, static_cast<float> (mode));
                    setRaw (p, ParamIDs::bypass, bypass);
                    setRaw (p, ParamIDs::tone, 1.7f);
                    setRaw (p, ParamIDs::power, 1.9f);
                    setRaw (p, ParamIDs::inGain, 4.5f);

                    juce::AudioBuffer<float> buffer (channels, n);
                    fill (buffer);
                    const auto context = ::testing::Message() << channels << " ch, mode " << mode << ", bypass " << bypass << ", " << n << " samples";

#if SNARLIX_HAS_MXCSR
                    for (const auto csr : { defaultCsr, flushingCsr })
                    {
                        const auto saved = _mm_getcsr();
                        _mm_setcsr (csr);
                        CountAllocations counting;
                        p.processBlock (buffer, midi);
                        counting.stop();
                        const auto after = _mm_getcsr();
                        _mm_setcsr (saved);

                        EXPECT_EQ (counting.count(), 0) << context;
                        EXPECT_EQ (after & controlBits, csr) << context << std::hex << ": MXCSR was 0x" << csr;
                    }
#else
                    CountAllocations counting;
                    p.processBlock (buffer, midi);
                    counting.stop();
                    EXPECT_EQ (counting.count(), 0) << context;
#endif
                }
    }
}

// Denormals cost hundreds of cycles each on many CPUs: the shaping runs with
// them flushed. Bypass hands the input back untouched, denormals included.
TEST (RealtimeSafety, DenormalsAreFlushedExceptInBypass)
{
    const float denormals[] = { 1.0e-40f, -1.0e-40f, 1.4e-45f, -FLT_MIN / 2.0f, FLT_MIN / 1024.0f, 5.0e-39f };
    const float tiny[] = { FLT_MIN, -FLT_MIN, 2.0f * FLT_MIN, 1.0e-37f, -3.0e-38f, 0.0f, -0.0f };
    const int n = 64;

    auto load = [&] (juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < n; ++i)
            {
                const bool useDenormal = (i + ch) % 2 == 0;
                buffer.setSample (ch, i, useDenormal ? denormals[static_cast<size_t> (i) % std::size (denormals)] : tiny[static_cast<size_t> (i) % std::size (tiny)]);
            }
    };

    for (const int channels : { 1, 2 })
    {
        SnarlixAudioProcessor p;
        ASSERT_TRUE (useLayout (p, channels));
        juce::MidiBuffer midi;
        setRaw (p, ParamIDs::inGain, 1.0f);

        setRaw (p, ParamIDs::bypass, 1.0f);
        juce::AudioBuffer<float> in (channels, n);
        load (in);
        auto buffer = in;
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < channels; ++ch)
            EXPECT_EQ (std::memcmp (buffer.getReadPointer (ch), in.getReadPointer (ch), sizeof (float) * n), 0)
                << "bypass changed channel " << ch;

        setRaw (p, ParamIDs::bypass, 0.0f);
        for (const int mode : { 0, 1, 2 })
            for (const float tone : { 1.0f, 2.0f })
            {
                setRaw (p, ParamIDs::mode, static_cast<float> (mode));
                setRaw (p, ParamIDs::tone, tone);
                setRaw (p, ParamIDs::power, tone);
                load (buffer);
                p.processBlock (buffer, midi);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                    {
                        const auto y = buffer.getSample (ch, i);
                        EXPECT_NE (std::fpclassify (y), FP_SUBNORMAL)
                            << "mode " << mode << ", tone " << tone << ", ch " << ch << ", sample " << i << " = " << y;
                        EXPECT_TRUE (std::isfinite (y));
                    }
            }
    }
}

// Hosts play tracks on several audio threads at once. Hiss on every one of
// them: no allocation, no lock and no draw from the process's shared rand()
// (glibc's takes a process-wide lock), and every instance plays the very
// samples it plays alone.
TEST (RealtimeSafety, HissOnSeveralThreadsAtOnceTakesNoLockAndSharesNoGenerator)
{
#if SNARLIX_COUNTS_SHARED_STATE_CALLS
    {
        // The counters must see what they are meant to catch.
        const long before[] = { sharedStateCalls.rand.load(), sharedStateCalls.random.load(), sharedStateCalls.mutexLock.load() };
        std::mutex mutex;
        CountAllocations counting;
        (void) std::rand();
        (void) random();
        mutex.lock();
        mutex.unlock();
        counting.stop();
        ASSERT_GT (sharedStateCalls.rand.load(), before[0]) << "rand() is not counted in this build";
        ASSERT_GT (sharedStateCalls.random.load(), before[1]) << "random() is not counted in this build";
        ASSERT_GT (sharedStateCalls.mutexLock.load(), before[2]) << "pthread_mutex_lock() is not counted in this build";
    }
#endif

    constexpr int threads = 6, blocks = 400, frames = 64;

    struct Track
    {
        SnarlixAudioProcessor processor;
        std::vector<float> played;
        long allocations = 0;
    };

    const auto configure = [] (SnarlixAudioProcessor& p)
    {
        EXPECT_TRUE (useLayout (p, 2));
        setRaw (p, ParamIDs::mode, 2.0f);
        setRaw (p, ParamIDs::tone, 1.6f);
        setRaw (p, ParamIDs::power, 2.0f);
        setRaw (p, ParamIDs::inGain, 3.0f);
    };

    std::atomic<bool> go { false };
    const auto play = [&go] (Track& track)
    {
        juce::AudioBuffer<float> buffer (2, frames);
        juce::MidiBuffer midi;
        while (! go.load())
            std::this_thread::yield();
        for (int block = 0; block < blocks; ++block)
        {
            fill (buffer);
            CountAllocations counting;
            track.processor.processBlock (buffer, midi);
            counting.stop();
            track.allocations += counting.count();
            for (int ch = 0; ch < 2; ++ch)
                track.played.insert (track.played.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + frames);
        }
    };

    Track alone;
    configure (alone.processor);
    alone.played.reserve (2 * blocks * frames);
    go = true;
    play (alone);
    go = false;

    const long before[] = { sharedStateCalls.rand.load(), sharedStateCalls.random.load(), sharedStateCalls.mutexLock.load() };
    std::vector<std::unique_ptr<Track>> tracks;
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
    {
        tracks.push_back (std::make_unique<Track>());
        configure (tracks.back()->processor);
        tracks.back()->played.reserve (2 * blocks * frames);
    }
    for (auto& track : tracks)
        running.emplace_back (play, std::ref (*track));
    go = true;
    for (auto& thread : running)
        thread.join();

    EXPECT_EQ (sharedStateCalls.rand.load() - before[0], 0) << "rand() called inside processBlock";
    EXPECT_EQ (sharedStateCalls.random.load() - before[1], 0) << "random() called inside processBlock";
    EXPECT_EQ (sharedStateCalls.mutexLock.load() - before[2], 0) << "pthread_mutex_lock() called inside processBlock";
    for (int t = 0; t < threads; ++t)
    {
        EXPECT_EQ (tracks[(size_t) t]->allocations, 0) << "thread " << t;
        ASSERT_EQ (tracks[(size_t) t]->played.size(), alone.played.size());
        EXPECT_EQ (std::memcmp (tracks[(size_t) t]->played.data(), alone.played.data(), sizeof (float) * alone.played.size()), 0)
            << "thread " << t << " played other noise than an instance alone";
    }
}

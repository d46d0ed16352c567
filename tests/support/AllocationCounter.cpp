#include "support/AllocationCounter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__) || defined (__SANITIZE_MEMORY__)
 #define ZORNA_TEST_WATCH_HEAP 0     // the sanitizer's allocator must stay in charge
#elif defined (__GLIBC__)
 #define ZORNA_TEST_WATCH_HEAP 1
#else
 #define ZORNA_TEST_WATCH_HEAP 0
#endif

#if ZORNA_TEST_WATCH_HEAP
 #include <malloc.h>
 #include <pthread.h>
#endif

namespace
{
    thread_local size_t allocations = 0;
    thread_local size_t locks = 0;
    thread_local int openScopes = 0;
    thread_local bool insideNew = false;   // operator new's own malloc is not a second allocation

    void countAllocation() noexcept
    {
        if (openScopes > 0 && ! insideNew)
            ++allocations;
    }

    struct InsideNew
    {
        InsideNew() noexcept  { countAllocation(); insideNew = true; }
        ~InsideNew()          { insideNew = false; }
    };

    void* allocate (std::size_t size)
    {
        void* p = nullptr;
        {
            const InsideNew scope;
            p = std::malloc (size == 0 ? 1 : size);
        }

        if (p != nullptr)
            return p;

        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        const auto a = (std::size_t) alignment;
        void* p = nullptr;
        {
            const InsideNew scope;
            p = std::aligned_alloc (a, ((size == 0 ? 1 : size) + a - 1) / a * a);
        }

        if (p != nullptr)
            return p;

        throw std::bad_alloc();
    }

    // Bytes held on the heap by the whole process, and the highest level seen
    // while a watch is open. Plain atomics: any thread may allocate at any time,
    // also before main and after the watches are gone.
    std::atomic<long long> heldBytes { 0 };
    std::atomic<long long> peakBytes { 0 };
    std::atomic<int> openWatches { 0 };
}

void* operator new (std::size_t size)                                  { return allocate (size); }
void* operator new[] (std::size_t size)                                { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept  { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t a)              { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a)            { return allocateAligned (size, a); }

void operator delete (void* p) noexcept                                { std::free (p); }
void operator delete[] (void* p) noexcept                              { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                   { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                 { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept              { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept            { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

#if ZORNA_TEST_WATCH_HEAP
//==============================================================================
// The C allocator's entry points, passed on to glibc's own allocator (which
// exports them under these names for exactly this use). Every block is counted
// by the size the allocator gives it, both when it is handed out and when it is
// given back, so the count stays exact whatever size was asked for.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void* __libc_valloc (size_t);
    void* __libc_pvalloc (size_t);
    void __libc_free (void*);

    // glibc's own lock under its second, versioned name (not a default version,
    // so it is named with its version).
    int zornaRealMutexLock (pthread_mutex_t*);
    __asm__ (".symver zornaRealMutexLock,__pthread_mutex_lock@GLIBC_2.2.5");
}

namespace
{
    void* noteAllocated (void* p) noexcept
    {
        if (p == nullptr)
            return p;

        countAllocation();

        const auto size = (long long) malloc_usable_size (p);
        const auto now = heldBytes.fetch_add (size, std::memory_order_relaxed) + size;

        if (openWatches.load (std::memory_order_relaxed) > 0)
        {
            auto peak = peakBytes.load (std::memory_order_relaxed);

            while (now > peak && ! peakBytes.compare_exchange_weak (peak, now, std::memory_order_relaxed))
            {
            }
        }

        return p;
    }

    void noteFreed (void* p) noexcept
    {
        if (p != nullptr)
            heldBytes.fetch_sub ((long long) malloc_usable_size (p), std::memory_order_relaxed);
    }
}

extern "C"
{
    void* malloc (size_t size) noexcept                 { return noteAllocated (__libc_malloc (size)); }
    void* calloc (size_t count, size_t size) noexcept   { return noteAllocated (__libc_calloc (count, size)); }
    void* memalign (size_t a, size_t size) noexcept     { return noteAllocated (__libc_memalign (a, size)); }
    void* aligned_alloc (size_t a, size_t size) noexcept { return noteAllocated (__libc_memalign (a, size)); }
    void* valloc (size_t size) noexcept                 { return noteAllocated (__libc_valloc (size)); }
    void* pvalloc (size_t size) noexcept                { return noteAllocated (__libc_pvalloc (size)); }

    void free (void* p) noexcept
    {
        noteFreed (p);
        __libc_free (p);
    }

    void* realloc (void* p, size_t size) noexcept
    {
        const auto before = p != nullptr ? (long long) malloc_usable_size (p) : 0;
        void* q = __libc_realloc (p, size);

        // A failed realloc leaves the block as it was; a size of 0 frees it.
        if (q == nullptr && (size != 0 || p == nullptr))
            return q;

        heldBytes.fetch_sub (before, std::memory_order_relaxed);
        return noteAllocated (q);
    }

    // Blocking locks (juce::CriticalSection, std::mutex, the framework's events)
    // all come here; glibc exports its own under the second name.
    int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
    {
        if (openScopes > 0)
            ++locks;

        return zornaRealMutexLock (mutex);
    }

    int posix_memalign (void** out, size_t a, size_t size) noexcept
    {
        if (a < sizeof (void*) || (a & (a - 1)) != 0)
            return EINVAL;

        void* p = noteAllocated (__libc_memalign (a, size));

        if (p == nullptr)
            return ENOMEM;

        *out = p;
        return 0;
    }
}
#endif

namespace allocationcounter
{
    Scope::Scope() : start (allocations), startLocks (locks)  { ++openScopes; }
    Scope::~Scope()                                           { --openScopes; }
    size_t Scope::getCount() const noexcept                   { return allocations - start; }
    size_t Scope::getLockCount() const noexcept               { return locks - startLocks; }
    bool Scope::countsLocks() noexcept                        { return ZORNA_TEST_WATCH_HEAP != 0; }

    long long getHeldBytes() noexcept
    {
        return heldBytes.load (std::memory_order_relaxed);
    }

    PeakWatch::PeakWatch()
    {
        ++openWatches;
        restart();
    }

    PeakWatch::~PeakWatch()
    {
        --openWatches;
    }

    void PeakWatch::restart() noexcept
    {
        start = heldBytes.load (std::memory_order_relaxed);
        peakBytes.store (start, std::memory_order_relaxed);
    }

    long long PeakWatch::getPeakGrowth() const noexcept
    {
        const auto peak = std::max (peakBytes.load (std::memory_order_relaxed), heldBytes.load (std::memory_order_relaxed));
        return peak > start ? peak - start : 0;
    }

    long long PeakWatch::getGrowth() const noexcept
    {
        return heldBytes.load (std::memory_order_relaxed) - start;
    }

    bool PeakWatch::isAvailable() noexcept
    {
        return ZORNA_TEST_WATCH_HEAP != 0;
    }
}

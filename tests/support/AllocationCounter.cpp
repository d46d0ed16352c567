#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
    thread_local size_t allocations = 0;
    thread_local int openScopes = 0;

    void* allocate (std::size_t size)
    {
        if (openScopes > 0)
            ++allocations;

        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        if (openScopes > 0)
            ++allocations;

        const auto a = (std::size_t) alignment;

        if (void* p = std::aligned_alloc (a, ((size == 0 ? 1 : size) + a - 1) / a * a))
            return p;

        throw std::bad_alloc();
    }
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

namespace allocationcounter
{
    Scope::Scope() : start (allocations)   { ++openScopes; }
    Scope::~Scope()                        { --openScopes; }
    size_t Scope::getCount() const noexcept { return allocations - start; }
}

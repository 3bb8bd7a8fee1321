/*
 * Replaces the global allocation operators so that each form of operator new adds one to a
 * thread-local counter before taking memory from the C heap. The throwing forms turn a null result
 * into std::bad_alloc, while the nothrow forms hand the null to the caller. Both helpers return
 * memory that std::free accepts, so each operator delete can be a plain free. Deletes leave the
 * counter alone, so the cost of a stretch of code is the difference between two readings taken on
 * the same thread.
 */
#include "bench/alloc_counter.h"

#include <cstdlib>
#include <new>

namespace {

// Trivially constructed, so it is usable from the first allocation of a thread to its last.
thread_local std::uint64_t g_allocations = 0;

void* allocate(std::size_t size) {
    ++g_allocations;
    // malloc(0) may return null, which the throwing forms would take for exhaustion, so an empty
    // request asks for one byte.
    return std::malloc(size ? size : 1);
}

void* allocate_aligned(std::size_t size, std::align_val_t align) {
    ++g_allocations;
    const std::size_t a = static_cast<std::size_t>(align);
    // For example, 20 bytes at alignment 16 become (20 + 15) / 16 * 16 = 32.
    const std::size_t rounded = (size + a - 1) / a * a;  // aligned_alloc wants a multiple
    // A size of 0 rounds to 0, so one whole alignment unit is requested instead.
    return std::aligned_alloc(a, rounded ? rounded : a);
}

}  // namespace

namespace dh::bench {

std::uint64_t allocations() { return g_allocations; }

}  // namespace dh::bench

void* operator new(std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t align) {
    if (void* p = allocate_aligned(size, align)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) {
    if (void* p = allocate_aligned(size, align)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return allocate_aligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return allocate_aligned(size, align);
}

// free ignores null, as delete must, and needs neither size nor alignment, so the forms below drop
// those arguments.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

// SPDX-License-Identifier: BSD-3-Clause
#include "failing_heap.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>
#if defined(_WIN32)
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces its sanitizers by these macros and Clang through __has_feature. The latter is
// tested in a nested #if, since a preprocessor without it could not parse the call.
#define GRIDQUILL_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define GRIDQUILL_SANITIZED_HEAP 1
#endif
#endif

// glibc's own allocator, reached past the malloc defined below. A sanitizer
// intercepts malloc itself; replacing it there would hand the sanitizer
// blocks it never saw, so the seam is left out of sanitized builds.
#if !defined(GRIDQUILL_SANITIZED_HEAP) && defined(__GLIBC__)
#define GRIDQUILL_MALLOC_SEAM 1
// Declared by hand because glibc exports these names without a public header for them.
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* block, std::size_t size);
#endif

namespace gridquill::testing::heap {
namespace {

// These atomics are initialised at compile time, so allocations made by constructors that run
// before main already find them ready.
std::atomic<bool> armed{false};
std::atomic<std::uint64_t> requests{0};
std::atomic<std::uint64_t> failed{0};
// Blocks from operator new that are not yet deleted, counted whether armed or not. Calls to malloc
// are left out, since free is not replaced here and could not count them back.
std::atomic<std::int64_t> live{0};
// This and failure are plain variables, so arm must not run while another thread is allocating.
std::uint64_t failAt = 0;
Failure failure = Failure::Once;

enum class Source { OperatorNew, Malloc };

// Numbers the requests from 1 while armed and decides whether this one fails. With failAt 3, Once
// fails the third request alone, whatever its source. FromThenOn fails the third and then every
// later operator new, but lets later malloc calls through. With failAt 0, Once fails none and so
// merely counts.
bool shouldFail(Source source) noexcept {
    if (!armed.load(std::memory_order_relaxed)) return false;
    const std::uint64_t n = requests.fetch_add(1, std::memory_order_relaxed) + 1;
    bool fail = n == failAt;
    if (failure == Failure::FromThenOn && n > failAt) fail = source == Source::OperatorNew;
    (void)source;
    if (fail) failed.fetch_add(1, std::memory_order_relaxed);
    return fail;
}

void* rawAllocate(std::size_t size) noexcept {
    // operator new must return a usable pointer even for size 0, whereas malloc(0) may return
    // null, which allocate would take for a failure.
    if (size == 0) size = 1;
#ifdef GRIDQUILL_MALLOC_SEAM
    // Going through malloc would reach the replacement below and count one operator new as two
    // requests.
    return __libc_malloc(size);
#else
    return std::malloc(size);
#endif
}

void* rawAllocateAligned(std::size_t size, std::size_t alignment) noexcept {
    // posix_memalign refuses alignments below the size of a pointer, so a request for 2 is raised
    // to 8 on a 64-bit host.
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
#if defined(_WIN32)
    // No posix_memalign; its blocks must go back through _aligned_free.
    return ::_aligned_malloc(size ? size : 1, alignment);
#else
    void* block = nullptr;
    return ::posix_memalign(&block, alignment, size ? size : 1) == 0 ? block : nullptr;
#endif
}

// An injected failure and a real one look the same to the caller. A block is counted as live only
// once it exists.
void* allocate(std::size_t size) {
    if (shouldFail(Source::OperatorNew)) throw std::bad_alloc();
    void* block = rawAllocate(size);
    if (block == nullptr) throw std::bad_alloc();
    live.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    if (shouldFail(Source::OperatorNew)) throw std::bad_alloc();
    void* block = rawAllocateAligned(size, static_cast<std::size_t>(alignment));
    if (block == nullptr) throw std::bad_alloc();
    live.fetch_add(1, std::memory_order_relaxed);
    return block;
}

// Deleting null is allowed and must not lower the count, since no allocation raised it.
void release(void* block) noexcept {
    if (block == nullptr) return;
    live.fetch_sub(1, std::memory_order_relaxed);
    std::free(block);
}

void releaseAligned(void* block) noexcept {
#if defined(_WIN32)
    if (block == nullptr) return;
    live.fetch_sub(1, std::memory_order_relaxed);
    ::_aligned_free(block);
#else
    // Blocks from posix_memalign go back through plain free.
    release(block);
#endif
}

}  // namespace

// Makes the n-th request from now fail. The counters are reset before armed is set, so that no
// request is counted against old numbers.
void arm(std::uint64_t n, Failure mode) {
    failAt = n;
    failure = mode;
    requests = 0;
    failed = 0;
    armed = true;
}

Counts disarm() {
    // Stops the counting first, so that later allocations cannot change the numbers returned.
    armed = false;
    return Counts{requests.load(), failed.load()};
}

// Includes blocks made before arm, so compare two readings instead of expecting zero.
std::int64_t liveBlocks() { return live.load(); }

bool countsMalloc() {
#ifdef GRIDQUILL_MALLOC_SEAM
    return true;
#else
    return false;
#endif
}

}  // namespace gridquill::testing::heap

namespace heap = gridquill::testing::heap;

// These definitions replace the global operators for the whole program. All forms go through the
// same helpers, so any new is balanced by its matching delete.
void* operator new(std::size_t size) { return heap::allocate(size); }
void* operator new[](std::size_t size) { return heap::allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return heap::allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return heap::allocateAligned(size, alignment);
}
// noexcept, so the exception from allocate has to be caught here; if it escaped, the program would
// terminate.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return heap::allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return heap::allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return heap::allocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t&) noexcept {
    try {
        return heap::allocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* block) noexcept { heap::release(block); }
void operator delete[](void* block) noexcept { heap::release(block); }
void operator delete(void* block, std::size_t) noexcept { heap::release(block); }
void operator delete[](void* block, std::size_t) noexcept { heap::release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { heap::release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { heap::release(block); }
// Aligned forms need their own release because on Windows their blocks come from a different
// allocator.
void operator delete(void* block, std::align_val_t) noexcept { heap::releaseAligned(block); }
void operator delete[](void* block, std::align_val_t) noexcept { heap::releaseAligned(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { heap::releaseAligned(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    heap::releaseAligned(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    heap::releaseAligned(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    heap::releaseAligned(block);
}

#ifdef GRIDQUILL_MALLOC_SEAM
extern "C" {

void* malloc(std::size_t size) noexcept {
    if (heap::shouldFail(heap::Source::Malloc)) {
        // Callers of the C functions expect ENOMEM together with the null result.
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    if (heap::shouldFail(heap::Source::Malloc)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) noexcept {
    // On a failure the old block is neither freed nor moved, so the caller still owns it, as the C
    // standard requires of realloc.
    if (heap::shouldFail(heap::Source::Malloc)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(block, size);
}

}  // extern "C"
#endif

#include "Runyard/app/StartupHeap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

#if defined(__SANITIZE_ADDRESS__)
#define RUNYARD_OWN_ALLOCATOR 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUNYARD_OWN_ALLOCATOR 0
#endif
#endif
#ifndef RUNYARD_OWN_ALLOCATOR
#define RUNYARD_OWN_ALLOCATOR 1
#endif

namespace runyard::startup {

void prefaultHeap(std::size_t bytes) {
#if RUNYARD_OWN_ALLOCATOR
    constexpr std::size_t defaultTopPad = 128 * 1024;
    constexpr std::size_t block = 64 * 1024; // below the size malloc maps on its own
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0 || bytes == 0) return;

    // Freed memory at the top of the heap is kept up to twice the reservation, so the populated pages
    // are not given back before they are used.
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * bytes));
    mallopt(M_TOP_PAD, static_cast<int>(bytes));
    auto* const start = static_cast<char*>(sbrk(0));
    std::array<void*, 8> blocks{};
    std::size_t taken = 0;
    // The first block that does not fit the current top grows the heap by the block and the pad.
    while (taken < blocks.size() && static_cast<char*>(sbrk(0)) < start + bytes) {
        blocks[taken] = std::malloc(block);
        if (!blocks[taken]) break;
        ++taken;
    }
    auto* const end = static_cast<char*>(sbrk(0));
    for (std::size_t i = 0; i < taken; ++i)
        std::free(blocks[i]);
    mallopt(M_TOP_PAD, static_cast<int>(defaultTopPad));
    if (end <= start || start == reinterpret_cast<char*>(-1)) return;

    const auto first = (reinterpret_cast<std::uintptr_t>(start) + page - 1) / page * page;
    const auto last = reinterpret_cast<std::uintptr_t>(end) / page * page;
    if (last <= first) return;
    // On the calling thread: a thread doing it would hold the address space's lock while Qt maps its
    // libraries and fonts. A kernel without the call leaves the pages to fault in as before.
    madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
    (void)bytes;
#endif
}

void limitAllocatorArenas(int arenas) {
#if RUNYARD_OWN_ALLOCATOR
    if (std::getenv("MALLOC_ARENA_MAX")) return; // the user's own choice
    mallopt(M_ARENA_MAX, arenas);
#else
    (void)arenas;
#endif
}

} // namespace runyard::startup

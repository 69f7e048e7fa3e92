#pragma once
// The main thread's heap for the start-up, faulted in ahead of use.
//
// Building the windows and restoring hundreds of entries touches a few megabytes of fresh heap, one page
// fault at a time. On virtual machines a fault costs around 10 µs, while populating pages in one call
// costs about 1 µs each, so the app reserves its start-up heap in one step and populates it in one call
// before it loads Qt. The memory stays in the heap: the app uses it as it grows.
#include <cstddef>

namespace runyard::startup {

// Enough for the windows and a restored sidebar of several hundred entries.
inline constexpr std::size_t startupHeapBytes = std::size_t(6) << 20;

// Call first thing in main(), before other threads exist. Does nothing under the address sanitizer,
// which brings its own allocator.
void prefaultHeap(std::size_t bytes);

// The most allocator arenas the app's threads share. The app has few threads that allocate much (a
// reader per running child, a writer per captured run, a small pool); glibc's default of eight arenas
// a core spreads the memory freed after floods and dismissals over dozens of arenas, from which a trim
// does not take all of it back. Call before other threads exist; nothing under the address sanitizer.
inline constexpr int allocatorArenas = 4;
void limitAllocatorArenas(int arenas);

} // namespace runyard::startup

#pragma once

// Memory the program has freed goes back to the system: the allocator keeps the
// pages of freed blocks (most of it lies between blocks still in use, where it is
// never given back by itself). A release waits until the program has been idle for
// a moment (each request restarts the wait), so work that frees and then takes
// memory again in quick turns keeps its pages instead of faulting them in anew.
// The trim walks the whole heap, so it runs on a worker of its own, one at a time.

namespace freed_memory {

// The program's allocator settings, set once at its start. Answers of several
// megabytes come and go while the history loads: with fixed thresholds glibc maps
// such blocks on their own and gives them back when freed, instead of raising its
// limits and keeping their space in the heap; two arenas keep the network and
// writer threads from holding heaps of their own.
void tuneAllocator();

// Asks for a release once the program is idle. Called on the application's thread.
void release();
// The release itself, at once on the calling thread: what an idle release runs.
void releaseNow();
// A release is asked for, waits for idle or runs.
bool releasing();
// Releases done so far.
int releases();

}  // namespace freed_memory

#pragma once

// Memory the program has freed goes back to the system: the allocator keeps the
// pages of freed blocks (most of it lies between blocks still in use, where it is
// never given back by itself). A release waits until the program has been idle for
// a moment (each request restarts the wait), so work that frees and then takes
// memory again in quick turns keeps its pages instead of faulting them in anew.
// The trim walks the whole heap, so it runs on a worker of its own, one at a time.

namespace freed_memory {

// Asks for a release once the program is idle. Called on the application's thread.
void release();
// A release is asked for, waits for idle or runs.
bool releasing();
// Releases done so far.
int releases();

}  // namespace freed_memory

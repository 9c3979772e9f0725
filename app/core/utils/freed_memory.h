#pragma once

// Memory the program has freed goes back to the system: the allocator keeps the
// pages of freed blocks (most of it lies between blocks still in use, where it is
// never given back by itself). The trim walks the whole heap, so it runs on a
// worker of its own, one at a time; a release asked for while another still
// waits to start is that one.

namespace freed_memory {

void release();
// A release is asked for or running.
bool releasing();
// Releases done so far.
int releases();

}  // namespace freed_memory

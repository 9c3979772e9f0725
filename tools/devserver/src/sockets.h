#pragma once

// The HTTP library hides its connection sockets; this finds them by address
// among the process's descriptors and shuts them down (the descriptor itself
// stays open, the library closes it as usual).

// Shuts down every connection accepted on `localPort`; the listening socket is left alone.
void shutdownAllConnections(int localPort);

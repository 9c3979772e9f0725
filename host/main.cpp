#include "host_main.h"

#if defined(_WIN32)
int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) { return HostMain(); }
#else
int main() { return HostMain(); }
#endif

#include "services/media/mpv_library.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace {

MpvLibrary open() {
  void* handle = nullptr;
  std::string failure;
  for (const char* name : {"libmpv.so.2", "libmpv.so.1", "libmpv.so"}) {
    handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle) break;
    if (failure.empty()) failure = dlerror();
  }
  if (!handle) throw std::runtime_error("the media engine's library could not be opened: " + failure);
  MpvLibrary library;
#define TAVREL_MPV_RESOLVE(name)                                                                                  \
  library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, "mpv_" #name));                           \
  if (!library.name) throw std::runtime_error("the media engine's library lacks mpv_" #name);
  TAVREL_MPV_FUNCTIONS(TAVREL_MPV_RESOLVE)
#undef TAVREL_MPV_RESOLVE
  if ((library.client_api_version() >> 16) != (MPV_CLIENT_API_VERSION >> 16)) {
    throw std::runtime_error("the media engine's library does not match");
  }
  // Stays open for the life of the process: some of the libraries it brings in leave
  // threads behind (OpenMP's workers) or register types with libraries that stay
  // (GObject), so unloading it is not safe. The players themselves end with their views.
  return library;
}

}  // namespace

const MpvLibrary& mpvLibrary() {
  // A failed open throws and is tried again at the next use.
  static const MpvLibrary library = open();
  return library;
}

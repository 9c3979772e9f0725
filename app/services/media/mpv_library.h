/*
 * Describes a table of libmpv function pointers that is filled at run time. One list of names
 * drives both the members of the table and the symbol lookups behind mpvLibrary(), so the two
 * cannot drift apart. Callers go through mpvLibrary(), whose first successful call opens the
 * library and whose later calls return the same table.
 */
#pragma once

// libmpv, opened on first use: it brings in some 170 codec, filter and speech
// libraries that a session without a video never needs.

#include <mpv/client.h>
#include <mpv/render_gl.h>

// Names stand without their "mpv_" prefix, which the macro passed as X adds: `create` becomes a
// member `create` looked up as "mpv_create". Each name must be declared by the mpv headers above.
// Adding one also makes it mandatory, because opening throws when the library lacks any listed
// function.
#define TAVREL_MPV_FUNCTIONS(X)                                                                                     \
  X(client_api_version)                                                                                             \
  X(command)                                                                                                        \
  X(create)                                                                                                         \
  X(error_string)                                                                                                   \
  X(free)                                                                                                           \
  X(free_node_contents)                                                                                             \
  X(get_property)                                                                                                   \
  X(get_property_string)                                                                                            \
  X(initialize)                                                                                                     \
  X(observe_property)                                                                                               \
  X(render_context_create)                                                                                          \
  X(render_context_free)                                                                                            \
  X(render_context_render)                                                                                          \
  X(render_context_set_update_callback)                                                                             \
  X(set_option_string)                                                                                              \
  X(set_property)                                                                                                   \
  X(set_property_string)                                                                                            \
  X(set_wakeup_callback)                                                                                            \
  X(terminate_destroy)                                                                                              \
  X(unobserve_property)                                                                                             \
  X(wait_event)

// Pointers are null only while the table is being filled; mpvLibrary() hands it out after every
// lookup has succeeded, so callers need no null checks.
struct MpvLibrary {
// decltype takes the exact signature from the header without using the function, so no link-time
// reference to libmpv arises.
#define TAVREL_MPV_MEMBER(name) decltype(&::mpv_##name) name = nullptr;
  TAVREL_MPV_FUNCTIONS(TAVREL_MPV_MEMBER)
#undef TAVREL_MPV_MEMBER
};

// The library's functions, opened once; throws std::runtime_error when it is
// missing or speaks another client interface than the one we were built for.
const MpvLibrary& mpvLibrary();

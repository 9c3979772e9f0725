#include "native_plugins.h"

#include "engine_client/engine_api.h"
#include "window_frame/window_frame.h"

namespace {

// Roles the application library serves itself through Qt (named per plugin
// below); the registration only gives the role its registrar.
void registerQtServedRole(TavrelPluginRegistrarRef) {}

// Push messaging is switched off on the desktop; this stands in for its core.
void registerPushMessagingCore(TavrelPluginRegistrarRef) {}

const std::array<NativePlugin, 19> kPlugins = {{
    {"audio_playback", &registerQtServedRole},           // QSoundEffect
    {"window_frame", &RegisterWindowFramePlugin},        // linked into this program
    {"emoji_picker", &registerQtServedRole},             // QML with the emoji font
    {"file_saver", &registerQtServedRole},               // QtQuick.Dialogs
    {"file_selector", &registerQtServedRole},            // QtQuick.Dialogs
    {"push_messaging_core", &registerPushMessagingCore}, // linked into this program
    {"web_view", &registerQtServedRole},                 // QtWebEngine
    {"secure_storage", &registerQtServedRole},           // QtKeychain
    {"user_idle", &registerQtServedRole},                // application-wide input filter
    {"engine_context", &registerQtServedRole},           // the engine hands its QQmlEngine to the entry
    {"media_player_libs", &registerQtServedRole},        // libmpv
    {"media_player_video", &registerQtServedRole},       // libmpv render API in Qt Quick
    {"permissions", &registerQtServedRole},              // QtWebEngine's feature permissions
    {"screen_info", &registerQtServedRole},              // QScreen
    {"share", &registerQtServedRole},                    // QDesktopServices
    {"sqlite_libs", &registerQtServedRole},              // SQLite 3
    {"native_clipboard_drop", &registerQtServedRole},    // QClipboard, QMimeData
    {"url_launcher", &registerQtServedRole},             // QDesktopServices
    {"window_manager", &registerQtServedRole},           // QWindow
}};

}  // namespace

const std::array<NativePlugin, 19>& NativePlugins() { return kPlugins; }

void RegisterNativePlugins(TavrelEngineRef engine) {
  for (const NativePlugin& plugin : kPlugins)
    plugin.registerWith(Engine().GetRegistrarForPlugin(engine, plugin.name));
}

// Entry of the call web view tests: the application object is set up for the
// web engine as the program sets it up, with fake camera and microphone devices;
// the web engine loads with the first view, as in the program.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include "web_engine_setup.h"

// Under AddressSanitizer: the web engine (QtWebEngine over Chromium) frees some of its own
// objects through a base class of another size (not our code), so that check
// is off in this program only.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "new_delete_type_mismatch=0";
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  // Devices that answer without hardware; the permission prompt still reaches the view.
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--use-fake-device-for-media-stream");
  QTemporaryDir home;
  // Test mode keeps files under $HOME/.qttest, so the home is ours as well.
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
  qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
  QStandardPaths::setTestModeEnabled(true);
  QCoreApplication::setOrganizationName(QStringLiteral("TavrelTests"));
  QCoreApplication::setApplicationName(QStringLiteral("TavrelCallWebTests"));
  prepareForWebEngine();
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

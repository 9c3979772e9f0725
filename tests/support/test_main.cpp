// Test entry: a Qt application object on the offscreen platform, then GoogleTest.

#include "core/network/http_client.h"
#include "support/await.h"
#include "support/qml_warnings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Every test process gets folders of its own, so settings and files never leak.
  QTemporaryDir home;
  // Test mode keeps files under $HOME/.qttest, so the home is ours as well.
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
  qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
  QStandardPaths::setTestModeEnabled(true);
  QCoreApplication::setOrganizationName(QStringLiteral("TavrelTests"));
  QCoreApplication::setApplicationName(QStringLiteral("TavrelTests"));
  QGuiApplication app(argc, argv);
  // A script error, failed assignment, binding loop or refused route is recorded (and fails the test where asked).
  testing_support::QmlWarnings::install();
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  // Requests a test left in flight end as at the program's end, freeing what their tasks hold.
  (void)HttpClient::endAll(QStringLiteral("The tests ended"), testing_support::scaledTimeout(std::chrono::seconds(10)));
  return status;
}

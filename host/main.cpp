/*
 * Enters HostMain directly on Windows; elsewhere it first checks the options, creates the Qt
 * application and claims the profile. The exit code is 0 for an answered option or a request
 * handed to the running program, 2 for a refused option, 1 for a profile whose owner stays silent,
 * and otherwise HostMain's.
 */
#include "host_main.h"

#if defined(_WIN32)
int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) { return HostMain(); }
#else
#include "linux/command_line.h"
#include "linux/single_instance.h"
#include "tavrel_engine_qt.h"
#include "win32/qt_win32_api.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <cstdio>

int main(int argc, char** argv) {
  if (const std::optional<int> answered = AnswerInformationOptions(argc, argv, stdout))
    return *answered;
  // Without a display Qt's platform plugin would end the process first.
  if (const std::optional<int> refused = RefuseOptionsQtDoesNotKnow(argc, argv, stderr)) return *refused;
  TavrelSetProcessArguments(argc, argv);
  TavrelEnsureApplication();
  // The application gets what Qt left of the arguments.
  std::vector<std::string> arguments;
  for (const QString& argument : QCoreApplication::arguments()) arguments.push_back(argument.toStdString());
  if (const std::optional<int> refused = RefuseUnknownOptions(arguments, stderr)) return *refused;
  // Replaces the full command line, in which Qt's own options would still stand.
  QtWin32Api::instance().setArguments(std::move(arguments));

  // Lives until main returns, so the profile stays locked for the whole of HostMain.
  SingleInstance instance(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
  if (!instance.claim()) {
    if (instance.askToRaise()) return 0;
    std::fputs("tavrel: another Tavrel uses this profile and does not answer\n", stderr);
    return 1;
  }
  QObject::connect(&instance, &SingleInstance::raiseRequested, &RaiseMainWindow);
  return HostMain();
}
#endif

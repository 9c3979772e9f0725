#include "linux/single_instance.h"
#include "support/await.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include "support/test_paths.h"

using testing_support::waitUntil;

namespace {

// The program's environment: offscreen, with every profile folder in `home`.
QProcessEnvironment programEnvironment(const QTemporaryDir& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("TAVREL_HOST_CLOSE_AFTER_FIRST_FRAME"), QStringLiteral("1"));
  env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tavrel.host.window.debug=true"));
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME"})
    env.insert(QString::fromLatin1(name), home.filePath(QString::fromLatin1(name).toLower()));
  return env;
}

struct ProgramRun {
  bool ended = false;
  int exitCode = -1;
  QString out;
  QString errors;
};

ProgramRun runProgram(const QTemporaryDir& home, const QProcessEnvironment& env, const QStringList& arguments,
               std::chrono::milliseconds limit = std::chrono::seconds(90)) {
  QProcess program;
  program.setProcessEnvironment(env);
  program.setWorkingDirectory(home.path());
  program.start(testing_support::hostProgram(), arguments);
  ProgramRun run;
  if (!program.waitForStarted()) return run;
  run.ended = waitUntil([&] { return program.state() == QProcess::NotRunning; }, limit);
  if (!run.ended) {
    program.kill();
    program.waitForFinished();
  }
  run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  run.out = QString::fromLocal8Bit(program.readAllStandardOutput());
  run.errors = QString::fromLocal8Bit(program.readAllStandardError());
  return run;
}

}  // namespace

// The real program on the offscreen platform, started from a folder with a
// decoy "data/app.so": it loads the application library beside itself,
// shows its window after the first frame, and exits with 0 once the window
// is closed (the stand-in closes it after the first frame for this run).
// The window opens centred in the screen's work area and never larger than it,
// also on a small screen scaled by two.
TEST(KorvaneTavrel, OpensItsWindowInsideTheScreenAndExitsWithZeroWhenTheWindowCloses) {
  struct Row {
    int screenWidth, screenHeight;
    const char* scale;
    QRect expected;  // in Qt's units
  };
  const Row rows[] = {
      {1920, 1080, "1", QRect(320, 180, 1280, 720)},
      {1600, 900, "2", QRect(0, 0, 800, 450)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.screenWidth);
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    ASSERT_TRUE(QDir(elsewhere.path()).mkpath(QStringLiteral("data")));
    QFile decoy(elsewhere.filePath(QStringLiteral("data/app.so")));
    ASSERT_TRUE(decoy.open(QIODevice::WriteOnly));
    decoy.write("not a library");
    decoy.close();
    QFile screens(elsewhere.filePath(QStringLiteral("screens.json")));
    ASSERT_TRUE(screens.open(QIODevice::WriteOnly));
    screens.write(QStringLiteral(R"({"screens": [{"name": "s", "x": 0, "y": 0, "width": %1, "height": %2,
                                     "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                      .arg(row.screenWidth)
                      .arg(row.screenHeight)
                      .toUtf8());
    screens.close();

    QProcessEnvironment env = programEnvironment(elsewhere);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screens.fileName());
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(row.scale));
    // Qt's own options are Qt's; an empty argument is no option.
    const ProgramRun run = runProgram(elsewhere, env, {QStringLiteral("-reverse"), QString()});
    ASSERT_TRUE(run.ended) << run.errors.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("first frame drawn"))) << run.errors.toStdString();

    const QRegularExpressionMatch shown =
        QRegularExpression(QStringLiteral(R"(shown: Tavrel QRect\((-?\d+),(-?\d+) (\d+)x(\d+)\))")).match(run.errors);
    ASSERT_TRUE(shown.hasMatch()) << run.errors.toStdString();
    const QRect geometry(shown.captured(1).toInt(), shown.captured(2).toInt(), shown.captured(3).toInt(),
                         shown.captured(4).toInt());
    EXPECT_EQ(geometry.size(), row.expected.size()) << run.errors.toStdString();
    // The offscreen platform nudges a window placed at the screen's corner by a unit.
    EXPECT_LE((geometry.topLeft() - row.expected.topLeft()).manhattanLength(), 2) << run.errors.toStdString();
  }
}

TEST(KorvaneTavrel, AnswersHelpAndVersionWithoutOpeningAWindow) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  QProcessEnvironment env = programEnvironment(home);
  // No window system at all: the answer must not need one.
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  struct Row {
    QStringList arguments;
    QString expected;
  };
  const Row rows[] = {
      {{QStringLiteral("--version")},
       QStringLiteral("Tavrel %1+%2%3\n")
           .arg(TAVREL_TEST_VERSION, TAVREL_TEST_BUILD_NUMBER,
                TAVREL_TEST_CARRIES_TEST_KEY ? QStringLiteral(" (checks updates with the test key)") : QString())},
      {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--help")}, QStringLiteral("Usage: tavrel [options]")},
      {{QStringLiteral("-h")}, QStringLiteral("  --version ")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments.join(QLatin1Char(' ')).toStdString());
    const ProgramRun run = runProgram(home, env, row.arguments, std::chrono::seconds(20));
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.out.contains(row.expected)) << run.out.toStdString();
    EXPECT_FALSE(run.errors.contains(QStringLiteral("shown:"))) << run.errors.toStdString();
  }
}

// An option neither the program nor Qt knows ends the start with a usage line
// and no window; Qt's own options beside it are no excuse.
TEST(KorvaneTavrel, RefusesAnUnknownOptionWithAUsageLine) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const QProcessEnvironment env = programEnvironment(home);
  // No window system at all: the refusal must come before Qt looks for one.
  QProcessEnvironment noDisplay = env;
  noDisplay.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  noDisplay.remove(QStringLiteral("DISPLAY"));
  noDisplay.remove(QStringLiteral("WAYLAND_DISPLAY"));
  const struct {
    QStringList arguments;
    const QProcessEnvironment& env;
  } rows[] = {
      {{QStringLiteral("--bogus-option")}, env},
      {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-x")}, env},
      {{QStringLiteral("--bogus-option")}, noDisplay},
      {{QStringLiteral("-style"), QStringLiteral("Basic"), QStringLiteral("-reverse"), QStringLiteral("--nope=1")},
       noDisplay},
  };
  for (const auto& [arguments, rowEnv] : rows) {
    const bool displayless = !rowEnv.contains(QStringLiteral("QT_QPA_PLATFORM")) ||
                             rowEnv.value(QStringLiteral("QT_QPA_PLATFORM")) == QStringLiteral("xcb");
    SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString() + (displayless ? " (no display)" : ""));
    const ProgramRun run = runProgram(home, rowEnv, arguments, std::chrono::seconds(20));
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 2) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("unknown option '%1'").arg(arguments.last()))) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("Usage: tavrel"))) << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains(QStringLiteral("shown:"))) << run.errors.toStdString();
  }
}

// A second start on the same profile asks the running one to come forward and
// leaves without a window of its own.
TEST(KorvaneTavrel, ASecondStartRaisesTheRunningOneAndExits) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const QProcessEnvironment env = programEnvironment(home);
  SingleInstance first(home.filePath(QStringLiteral("xdg_data_home/Tavrel")));
  ASSERT_TRUE(first.claim());
  QSignalSpy raised(&first, &SingleInstance::raiseRequested);

  const ProgramRun second = runProgram(home, env, {}, std::chrono::seconds(30));
  ASSERT_TRUE(second.ended);
  EXPECT_EQ(second.exitCode, 0) << second.errors.toStdString();
  EXPECT_FALSE(second.errors.contains(QStringLiteral("shown:"))) << second.errors.toStdString();
  EXPECT_TRUE(waitUntil([&] { return raised.count() == 1; }, std::chrono::seconds(10)));

  // In the same process the profile is taken as well.
  SingleInstance again(home.filePath(QStringLiteral("xdg_data_home/Tavrel")));
  EXPECT_FALSE(again.claim());
}

#include "support/await.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::waitUntil;

// The real program on the offscreen platform, started from a folder with a
// decoy "data/app.so": it loads the application library beside itself,
// shows its window after the first frame, and exits with 0 once the window
// is closed (the stand-in closes it after the first frame for this run).
TEST(KorvaneTavrel, OpensItsWindowAndExitsWithZeroWhenTheWindowCloses) {
  QTemporaryDir elsewhere;
  ASSERT_TRUE(elsewhere.isValid());
  ASSERT_TRUE(QDir(elsewhere.path()).mkpath(QStringLiteral("data")));
  QFile decoy(elsewhere.filePath(QStringLiteral("data/app.so")));
  ASSERT_TRUE(decoy.open(QIODevice::WriteOnly));
  decoy.write("not a library");
  decoy.close();

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("TAVREL_HOST_CLOSE_AFTER_FIRST_FRAME"), QStringLiteral("1"));
  env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tavrel.host.window.debug=true"));
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME"})
    env.insert(QString::fromLatin1(name), elsewhere.filePath(QString::fromLatin1(name).toLower()));

  QProcess program;
  program.setProcessEnvironment(env);
  program.setWorkingDirectory(elsewhere.path());
  program.start(QStringLiteral(TAVREL_HOST_PROGRAM), {QStringLiteral("--flag"), QString()});
  ASSERT_TRUE(program.waitForStarted());
  const bool ended = waitUntil([&] { return program.state() == QProcess::NotRunning; },
                               std::chrono::seconds(90));
  if (!ended) {
    program.kill();
    program.waitForFinished();
  }
  const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
  ASSERT_TRUE(ended) << errors.toStdString();
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
  EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
  EXPECT_TRUE(errors.contains(QStringLiteral("shown: korvane_tavrel QRect("))) << errors.toStdString();
  EXPECT_TRUE(errors.contains(QStringLiteral("1280x720)"))) << errors.toStdString();
  EXPECT_TRUE(errors.contains(QStringLiteral("first frame drawn"))) << errors.toStdString();
}

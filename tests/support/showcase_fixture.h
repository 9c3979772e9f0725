#pragma once

// The demo fixture with the "engineering / rendering showcase" conversation, made as
// `scripts/run --demo` makes it: tools/devserver/make_showcase.py over the demo
// fixture, the handwritten shapes and, when it stands beside the checkout, the chat
// server's markdown corpus.

#include "support/shared_corpus.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include "support/test_paths.h"

namespace testing_support {

// Writes the fixture into `dir`; gives its path, or "" when the script failed.
inline QString writeShowcaseFixture(const QString& dir) {
  const QString tools = testing_support::sourceDir() + QStringLiteral("/tools/devserver/");
  const QString out = dir + QStringLiteral("/showcase_fixture.json");
  QStringList arguments{tools + QStringLiteral("make_showcase.py"), testing_support::devserverFixture(),
                        tools + QStringLiteral("fixtures/showcase.json"), out};
  QString corpus = sharedCorpusFile(QStringLiteral("server-html/cases.json"));
  const QString given = qEnvironmentVariable("TAVREL_SHARED_DIR") + QStringLiteral("/corpus/server-html/cases.json");
  if (qEnvironmentVariableIsSet("TAVREL_SHARED_DIR") && QFileInfo::exists(given)) corpus = given;
  if (!corpus.isEmpty()) arguments.append(corpus);
  QProcess script;
  script.start(QStringLiteral("python3"), arguments);
  if (!script.waitForFinished(30000) || script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0) return {};
  return out;
}

}  // namespace testing_support

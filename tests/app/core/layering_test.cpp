// Dependencies point one way: nothing under app/core includes a header of the
// layers above it.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include "support/test_paths.h"

namespace {

TEST(LayeringTest, CoreIncludesNothingFromFeaturesOrStartup) {
  const QString core = testing_support::sourceDir() + QStringLiteral("/app/core");
  // MultilineOption lets ^ match at the start of each line, so a whole file is searched in one go.
  // A line starting with // does not match, because only blanks may stand before the #.
  const QRegularExpression above(QStringLiteral(R"(^\s*#\s*include\s*"(features|startup)/[^"]*")"),
                                 QRegularExpression::MultilineOption);
  QStringList found;
  int files = 0;
  QDirIterator it(core, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    ++files;
    const QString text = QString::fromUtf8(file.readAll());
    for (auto match = above.globalMatch(text); match.hasNext();) {
      // Cuts off the core directory and the slash after it, leaving a short relative path.
      found.append(file.fileName().mid(core.size() + 1) + QStringLiteral(": ") + match.next().captured(0).trimmed());
    }
  }
  // With a wrong source directory nothing would be scanned and the next check would pass on an
  // empty list.
  EXPECT_GT(files, 50);
  EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

}  // namespace

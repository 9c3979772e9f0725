#pragma once

// The chat server's published API description and examples, read where they
// stand beside the source tree (a "shared/corpus" folder in one of its parents).

#include <QDir>
#include <QFileInfo>
#include <QString>
#include "support/test_paths.h"

namespace testing_support {

// The full path of a corpus file such as "server-api/event_examples.json"; empty when there is none.
inline QString sharedCorpusFile(const QString& relativePath) {
  QDir dir(testing_support::sourceDir());
  for (int depth = 0; depth < 4; ++depth) {
    const QFileInfo candidate(dir.filePath(QStringLiteral("shared/corpus/") + relativePath));
    if (candidate.isFile()) return candidate.absoluteFilePath();
    if (!dir.cdUp()) break;
  }
  return {};
}

}  // namespace testing_support

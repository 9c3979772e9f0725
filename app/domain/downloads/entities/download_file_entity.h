#pragma once

#include <QString>
#include <QtGlobal>

#include <variant>

// A download of this run of the application, in one of three kinds. Two entries are
// equal when their href and file name are equal.

struct DownloadingFileEntity {
  QString href;
  QString fileName;
  qint64 received = 0;
  qint64 total = 1;  // -1 or 0: unknown
};

struct DownloadedFileEntity {
  QString href;
  QString fileName;
  QString localPath;  // "" when none is known
};

struct FailedDownloadFileEntity {
  QString href;
  QString fileName;
  qint64 received = 0;
  qint64 total = 1;
  QString error;
};

using DownloadFileEntity = std::variant<DownloadingFileEntity, DownloadedFileEntity, FailedDownloadFileEntity>;

inline const QString& hrefOf(const DownloadFileEntity& entry) {
  return std::visit([](const auto& e) -> const QString& { return e.href; }, entry);
}

inline const QString& fileNameOf(const DownloadFileEntity& entry) {
  return std::visit([](const auto& e) -> const QString& { return e.fileName; }, entry);
}

inline bool isRunning(const DownloadFileEntity& entry) {
  return std::holds_alternative<DownloadingFileEntity>(entry);
}

inline bool sameDownload(const DownloadFileEntity& a, const DownloadFileEntity& b) {
  return hrefOf(a) == hrefOf(b) && fileNameOf(a) == fileNameOf(b);
}

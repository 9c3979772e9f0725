#pragma once

#include <QString>

#include <optional>

// An attachment to download: its address as written in the message (usually
// a path on the organization's server) and the last path segment of it.
struct DownloadFileEntity {
  QString href;
  QString fileName;

  DownloadFileEntity() = default;
  // The file name is the decoded last path segment of href.
  explicit DownloadFileEntity(QString href);
  DownloadFileEntity(QString href, QString fileName) : href(std::move(href)), fileName(std::move(fileName)) {}

  friend bool operator==(const DownloadFileEntity&, const DownloadFileEntity&) = default;
};

// A download in progress; a new one starts at 0 of 1 bytes.
struct DownloadingFileEntity : DownloadFileEntity {
  qint64 receivedBytes = 0;
  qint64 totalBytes = 1;

  DownloadingFileEntity() = default;
  explicit DownloadingFileEntity(DownloadFileEntity file, qint64 receivedBytes = 0, qint64 totalBytes = 1)
      : DownloadFileEntity(std::move(file)), receivedBytes(receivedBytes), totalBytes(totalBytes) {}

  // The same download with new counts; an empty argument keeps its count.
  DownloadingFileEntity copyWith(std::optional<qint64> received, std::optional<qint64> total = std::nullopt) const {
    return DownloadingFileEntity(*this, received.value_or(receivedBytes), total.value_or(totalBytes));
  }
  // Share of the bytes received, while the total is known (above 0).
  std::optional<double> progress() const {
    if (totalBytes <= 0) return std::nullopt;
    return static_cast<double>(receivedBytes) / static_cast<double>(totalBytes);
  }

  friend bool operator==(const DownloadingFileEntity&, const DownloadingFileEntity&) = default;
};

// A finished download: where it was saved, "" when it was saved nowhere.
struct DownloadedFileEntity : DownloadFileEntity {
  QString localPath;

  DownloadedFileEntity() = default;
  DownloadedFileEntity(DownloadFileEntity file, QString localPath)
      : DownloadFileEntity(std::move(file)), localPath(std::move(localPath)) {}

  friend bool operator==(const DownloadedFileEntity&, const DownloadedFileEntity&) = default;
};

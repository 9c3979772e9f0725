#pragma once

#include <QList>

#include <optional>

#include "domain/downloads/entities/download_file_entity.h"

// The downloads of this run, in the order they were started. Not compared by value:
// every emitted state is a change.
struct DownloadFilesState {
  QList<DownloadFileEntity> files;
  // True exactly when no entry is running.
  bool isFinished = true;
  // Raised each time a listed href is requested again.
  int duplicateRequestTick = 0;

  struct Changes {
    std::optional<QList<DownloadFileEntity>> files;
    std::optional<bool> isFinished;
    std::optional<int> duplicateRequestTick;
  };

  DownloadFilesState copyWith(Changes c) const {
    DownloadFilesState next = *this;
    if (c.files) next.files = std::move(*c.files);
    if (c.isFinished) next.isFinished = *c.isFinished;
    if (c.duplicateRequestTick) next.duplicateRequestTick = *c.duplicateRequestTick;
    return next;
  }
};

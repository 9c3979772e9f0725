#pragma once

// Uploading one picked file, and the composer's attachment values.

#include "core/enums/upload_file_type.h"
#include "domain/common/entities/response_entity.h"
#include "domain/messages/entities/platform_file.h"

#include <QByteArray>
#include <QString>

#include <optional>

struct UploadFileRequestDto;

struct UploadFileRequestEntity {
  PlatformFile file;

  UploadFileRequestDto toDto() const;
};

// An attachment of the composer.
struct UploadFileEntity {
  QString localId;  // the client's own id of the attachment
  QString fileName;
  qint64 size = 0;
  UploadFileType type = UploadFileType::file;
  std::optional<QString> path;
  QByteArray bytes;  // empty when the file was picked by path

  friend bool operator==(const UploadFileEntity&, const UploadFileEntity&) = default;
};

// An attachment while its upload runs.
struct UploadingFileEntity : UploadFileEntity {
  qint64 sent = 0;
  std::optional<qint64> total;

  UploadingFileEntity copyWith(qint64 newSent, std::optional<qint64> newTotal) const {
    UploadingFileEntity copy = *this;
    copy.sent = newSent;
    copy.total = newTotal;
    return copy;
  }

  friend bool operator==(const UploadingFileEntity&, const UploadingFileEntity&) = default;
};

// An attachment stored on the server under `url`.
struct UploadedFileEntity : UploadFileEntity {
  QString url;

  friend bool operator==(const UploadedFileEntity&, const UploadedFileEntity&) = default;
};

struct UploadFileResponseEntity : ResponseEntity {
  QString url;  // "/user_uploads/" and the server's path id
  QString filename;

  UploadedFileEntity toUploadedFileEntity(QByteArray bytes, QString localId, std::optional<QString> path, qint64 size,
                                          UploadFileType type) const {
    UploadedFileEntity entity;
    entity.localId = std::move(localId);
    entity.fileName = filename;
    entity.size = size;
    entity.type = type;
    entity.path = std::move(path);
    entity.bytes = std::move(bytes);
    entity.url = url;
    return entity;
  }
};

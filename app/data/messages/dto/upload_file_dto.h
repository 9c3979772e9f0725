#pragma once

#include "core/json/json_reader.h"
#include "data/common/dto/response_dto.h"
#include "domain/messages/entities/platform_file.h"
#include "domain/messages/entities/upload_file_entity.h"

#include <QString>

struct UploadFileRequestDto {
  PlatformFile file;
};

// The answer of POST "/user_uploads" (and the result of a resumable upload).
struct UploadFileResponseDto : ResponseDto {
  QString url;
  QString filename;

  // "msg", "result", "url" and "filename" required texts; "uri" a text or absent, not kept.
  static UploadFileResponseDto fromJson(const JsonReader& json);
  UploadFileResponseEntity toEntity() const {
    UploadFileResponseEntity entity;
    entity.msg = msg;
    entity.url = url;
    entity.filename = filename;
    return entity;
  }
};

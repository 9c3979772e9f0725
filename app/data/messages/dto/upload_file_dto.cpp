#include "data/messages/dto/upload_file_dto.h"

UploadFileResponseDto UploadFileResponseDto::fromJson(const JsonReader& json) {
  UploadFileResponseDto dto;
  dto.msg = json.str(QStringLiteral("msg"));
  dto.result = json.str(QStringLiteral("result"));
  dto.url = json.str(QStringLiteral("url"));
  dto.filename = json.str(QStringLiteral("filename"));
  (void)json.optStr(QStringLiteral("uri"));  // checked for its type only
  return dto;
}

UploadFileRequestDto UploadFileRequestEntity::toDto() const { return UploadFileRequestDto{file}; }

#include "data/messages/dto/upload_file_dto.h"

UploadFileResponseDto UploadFileResponseDto::fromJson(const JsonReader& json) {
  UploadFileResponseDto dto;
  dto.msg = json.str(QStringLiteral("msg"));
  dto.result = json.str(QStringLiteral("result"));
  // Older servers name the address "uri" only and give no "filename" (the caller then uses the file's own name).
  const auto url = json.optStr(QStringLiteral("url"));
  dto.url = url ? *url : json.str(QStringLiteral("uri"));
  dto.filename = json.optStr(QStringLiteral("filename")).value_or(QString());
  return dto;
}

UploadFileRequestDto UploadFileRequestEntity::toDto() const { return UploadFileRequestDto{file}; }

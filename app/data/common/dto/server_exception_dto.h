#pragma once

#include "core/json/json_reader.h"
#include "data/common/dto/response_dto.h"
#include "domain/common/entities/server_exception_entity.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <exception>
#include <optional>

class HttpException;

// The chat server's error answer {"result": "error", "msg": ..., "code": ...},
// thrown by data sources where a screen shows the server's reason.
class ServerExceptionDto : public ResponseDto, public std::exception {
 public:
  ServerExceptionDto(QString msg, QString result, std::optional<QString> code = std::nullopt,
                     std::optional<QString> varName = std::nullopt, std::optional<QString> parameters = std::nullopt,
                     std::optional<double> retryAfter = std::nullopt);

  std::optional<QString> code;
  std::optional<QString> varName;
  std::optional<QString> parameters;
  std::optional<double> retryAfter;

  // "msg" and "result" required; "code", "var_name", "parameters" text or
  // null; "retry-after" a number or null. Throws FormatException otherwise.
  static ServerExceptionDto fromJson(const JsonReader& json);
  // Optional keys are written only when present.
  QJsonObject toJson() const;
  // Keeps the message and the code.
  ServerExceptionEntity toEntity() const;

  const char* what() const noexcept override { return what_.constData(); }

 private:
  QByteArray what_;
};

// Turns a failed call into the error record: throws the ServerExceptionDto of
// the error's body when that is a JSON object (FormatException when it is not
// a valid error body), otherwise rethrows the HTTP client's error unchanged.
[[noreturn]] void throwServerExceptionDto(const HttpException& error);

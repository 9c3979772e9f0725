/*
 * Carries the server's error answer as a throwable record. throwServerExceptionDto takes a failed
 * HTTP call, has fromJson parse its body and throws the result. A catcher can then turn it into
 * the domain error with toEntity or write it back with toJson.
 */
#include "data/common/dto/server_exception_dto.h"

#include "core/network/http_exception.h"

// The base is built first and takes over the text, so what_ must read this->msg: the parameter msg
// has been moved from by then.
ServerExceptionDto::ServerExceptionDto(QString msg, QString result, std::optional<QString> code,
                                       std::optional<QString> varName, std::optional<QString> parameters,
                                       std::optional<double> retryAfter)
    : ResponseDto{std::move(msg), std::move(result)},
      code(std::move(code)),
      varName(std::move(varName)),
      parameters(std::move(parameters)),
      retryAfter(retryAfter),
      what_(this->msg.toUtf8()) {}

ServerExceptionDto ServerExceptionDto::fromJson(const JsonReader& json) {
  return ServerExceptionDto(json.str(QStringLiteral("msg")), json.str(QStringLiteral("result")),
                            json.optStr(QStringLiteral("code")), json.optStr(QStringLiteral("var_name")),
                            json.optStr(QStringLiteral("parameters")), json.optNumber(QStringLiteral("retry-after")));
}

QJsonObject ServerExceptionDto::toJson() const {
  QJsonObject json = ResponseDto::toJson();
  if (code) json.insert(QStringLiteral("code"), *code);
  if (varName) json.insert(QStringLiteral("var_name"), *varName);
  if (parameters) json.insert(QStringLiteral("parameters"), *parameters);
  if (retryAfter) json.insert(QStringLiteral("retry-after"), *retryAfter);
  return json;
}

ServerExceptionEntity ServerExceptionDto::toEntity() const {
  return ServerExceptionEntity(msg, code);
}

void throwServerExceptionDto(const HttpException& error) {
  if (error.hasResponse()) {
    if (const auto body = error.bodyJsonObject()) throw ServerExceptionDto::fromJson(JsonReader(*body));
  }
  // This throws a copy, so the caller's error object need not outlive the call.
  throw error;
}

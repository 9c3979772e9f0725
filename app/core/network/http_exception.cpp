/*
 * Composes the text of a failed request once, in the constructor, so that what() only hands out a
 * pointer into stored bytes, valid until the exception is changed or destroyed. The body is kept
 * raw and parsed again on each call that asks for JSON.
 */
#include "core/network/http_exception.h"

#include "core/network/json_body.h"
#include "core/network/redaction.h"

HttpException::HttpException(Kind kind, QString message, int statusCode, QByteArray body,
                             HttpHeaders headers, QString method, QUrl url)
    : kind_(kind),
      message_(std::move(message)),
      statusCode_(statusCode),
      body_(std::move(body)),
      headers_(std::move(headers)),
      method_(std::move(method)),
      url_(std::move(url)) {
  // Reads the members, since the parameters have been moved from. Empty parts are left out: kind
  // cancel with status 0 and nothing else gives just "cancel".
  QString text = kindName(kind_);
  if (statusCode_ != 0) text += QStringLiteral(" [%1]").arg(statusCode_);
  if (!method_.isEmpty()) text += QLatin1Char(' ') + method_;
  if (!url_.isEmpty()) text += QLatin1Char(' ') + redactUrl(url_).toDisplayString();
  if (!message_.isEmpty()) text += QStringLiteral(": ") + message_;
  what_ = text.toUtf8();
}

QJsonValue HttpException::bodyJson() const {
  // A body of whitespace alone counts as undefined and never reaches the parser.
  if (body_.trimmed().isEmpty()) return QJsonValue(QJsonValue::Undefined);
  return parseJsonBody(body_);
}

std::optional<QJsonObject> HttpException::bodyJsonObject() const {
  const auto value = bodyJson();
  // Arrays, scalars and undefined give nullopt; an empty object still gives a value.
  if (!value.isObject()) return std::nullopt;
  return value.toObject();
}

QString HttpException::kindName(Kind kind) {
  switch (kind) {
    case Kind::connectionError: return QStringLiteral("connectionError");
    case Kind::connectionTimeout: return QStringLiteral("connectionTimeout");
    case Kind::receiveTimeout: return QStringLiteral("receiveTimeout");
    case Kind::sendTimeout: return QStringLiteral("sendTimeout");
    case Kind::cancel: return QStringLiteral("cancel");
    case Kind::badResponse: return QStringLiteral("badResponse");
    case Kind::badCertificate: return QStringLiteral("badCertificate");
    case Kind::unknown: return QStringLiteral("unknown");
  }
  // Reached only by a value outside the enumeration.
  return QStringLiteral("unknown");
}

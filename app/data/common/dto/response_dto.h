#pragma once

#include "core/json/json_reader.h"

#include <QJsonObject>
#include <QString>

// Base of every wire answer record. "result" is read but never compared:
// the HTTP status decides success.
struct ResponseDto {
  QString msg;
  QString result;

  // Both keys are required texts.
  static ResponseDto fromJson(const JsonReader& json) {
    return ResponseDto{json.str(QStringLiteral("msg")), json.str(QStringLiteral("result"))};
  }
  QJsonObject toJson() const {
    return QJsonObject{{QStringLiteral("msg"), msg}, {QStringLiteral("result"), result}};
  }
};

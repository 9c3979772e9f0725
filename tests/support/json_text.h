#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace testing_support {

// The object a JSON text holds (empty when it holds none).
inline QJsonObject jsonObject(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

}  // namespace testing_support

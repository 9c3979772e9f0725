#pragma once

#include <QJsonValue>
#include <QString>

// A JSON value as text: a string as is, numbers and booleans in their usual
// form (5, 2.5, true), arrays and objects as compact JSON; null and absent
// values give `nullText`.
QString jsonTextForm(const QJsonValue& value, const QString& nullText = QString());

#pragma once

#include <QByteArray>
#include <QJsonValue>

// The body parsed as any JSON value: Null when empty, Undefined when it is not JSON.
QJsonValue parseJsonBody(const QByteArray& body);

// Compact JSON text of any value, scalars included.
QByteArray encodeJsonBody(const QJsonValue& value);

#pragma once

#include "core/json/format_exception.h"

#include <QString>

// The user's visibility setting of a topic, with its wire number.
enum class TopicVisibilityPolicy { none = 0, muted = 1, unmuted = 2, followed = 3 };

inline int topicVisibilityPolicyValue(TopicVisibilityPolicy policy) {
  return static_cast<int>(policy);
}

// 0 to 3; any other number throws FormatException naming `path`.
inline TopicVisibilityPolicy topicVisibilityPolicyFromNumber(qint64 number, const QString& path) {
  if (number < 0 || number > 3) {
    throw FormatException(path, QStringLiteral("unknown visibility policy %1").arg(number));
  }
  return static_cast<TopicVisibilityPolicy>(number);
}

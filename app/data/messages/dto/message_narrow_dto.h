#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <variant>

// The operand of a narrow term: a text (is, topic, has; a channel by name), an
// integer (a channel or sender id) or a list of user ids (dm).
using NarrowOperand = std::variant<QString, qint64, QList<qint64>>;

// One narrow term as sent: the operator's wire word and the operand unchanged.
struct MessageNarrowDto {
  QString operator_;
  NarrowOperand operand;

  // {"operator": word, "operand": operand}
  QJsonObject toJson() const;
  // The JSON text of the terms' array, e.g. [{"operator":"dm","operand":[12,34]}].
  static QString listToJsonText(const QList<MessageNarrowDto>& narrow);

  friend bool operator==(const MessageNarrowDto&, const MessageNarrowDto&) = default;
};

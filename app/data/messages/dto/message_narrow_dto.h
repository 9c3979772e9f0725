#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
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
  // The JSON text of the terms' array, e.g. [{"operator":"dm","operand":[12,34]}],
  // in the words a server of that feature level knows (unknown: a current one).
  static QString listToJsonText(const QList<MessageNarrowDto>& narrow, std::optional<int> featureLevel = std::nullopt);
  // The operator's word for a server of that feature level: "stream" before
  // "channel" (level 250), "pm-with" before "dm" (level 177).
  static QString operatorFor(const QString& word, std::optional<int> featureLevel);

  // Levels at which the server learnt a narrow's words.
  static constexpr int kDmOperator = 177;
  static constexpr int kChannelOperator = 250;

  friend bool operator==(const MessageNarrowDto&, const MessageNarrowDto&) = default;
};

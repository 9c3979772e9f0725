#pragma once

#include "core/enums/reaction_type.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

// One user's reaction with one emoji. Reactions compare by identity: copies
// of one reaction are equal, two reactions built apart never are, even when
// they read the same.
class ReactionEntity {
 public:
  ReactionEntity();
  ReactionEntity(QString emojiName, QString emojiCode, ReactionType reactionType, qint64 userId);

  const QString& emojiName() const { return data_->emojiName; }
  const QString& emojiCode() const { return data_->emojiCode; }
  ReactionType reactionType() const { return data_->reactionType; }
  qint64 userId() const { return data_->userId; }

  // Lenient: an unknown "reaction_type" reads as unicode; the user id is
  // "user_id", else "userId", else -1. Throws FormatException on a missing
  // or mistyped "emoji_name" or "emoji_code".
  static ReactionEntity fromJson(const QJsonObject& json, const QString& path = QStringLiteral("$"));
  QJsonObject toJson() const;

  friend bool operator==(const ReactionEntity& a, const ReactionEntity& b) { return a.data_ == b.data_; }
  friend size_t qHash(const ReactionEntity& reaction, size_t seed = 0) noexcept {
    return ::qHash(reinterpret_cast<quintptr>(reaction.data_.get()), seed);
  }

 private:
  struct Data {
    QString emojiName;
    QString emojiCode;
    ReactionType reactionType;
    qint64 userId;
  };
  std::shared_ptr<const Data> data_;
};

// One aggregated reaction of a message: how many users reacted with an emoji
// name, and who, in the order of the reactions.
struct ReactionDetails {
  qint64 count = 0;
  QString emojiName;
  QString emojiCode;
  QList<qint64> userIds;
  ReactionType reactionType = ReactionType::unicode;
};

#pragma once

#include "data/drafts/dto/draft_dto.h"
#include "domain/drafts/entities/draft_type.h"

#include <QList>
#include <QString>

#include <optional>

// An unsent message kept on the chat server.
struct DraftEntity {
  std::optional<qint64> id;  // none until the server has it
  DraftType type = DraftType::stream;
  QList<qint64> to;  // stream: the channel id; private: the recipients' user ids
  QString topic;     // empty for direct drafts
  QString content;
  std::optional<qint64> timestamp;  // seconds of the last edit on the server

  struct Changes {
    std::optional<QString> content{};
    std::optional<QList<qint64>> to{};
  };
  DraftEntity copyWith(const Changes& changes) const {
    DraftEntity next = *this;
    if (changes.content) next.content = *changes.content;
    if (changes.to) next.to = *changes.to;
    return next;
  }

  DraftDto toDto() const { return DraftDto{id, type, to, topic, content}; }

  friend bool operator==(const DraftEntity&, const DraftEntity&) = default;
};

// Finding the draft of a conversation.
struct DraftEntityMatcher {
  // `to` is exactly [channelId], and the topic matches exactly when one is given.
  static bool matchesChannel(const DraftEntity& draft, qint64 channelId, const std::optional<QString>& topic);
  // `to` and `userIds` hold the same ids, order and repeats ignored.
  static bool matchesUsers(const DraftEntity& draft, const QList<qint64>& userIds);
};

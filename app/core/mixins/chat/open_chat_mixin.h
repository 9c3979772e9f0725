#pragma once

// Opens a conversation from anywhere: the messenger's right pane on wide
// windows, a page on narrow ones.

#include "core/utils/ordered_id_set.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class OpenChatMixin {
 public:
  virtual ~OpenChatMixin() = default;
  // `context`: the view that asks (its window decides wide or narrow).
  virtual void openChat(QObject* context, qint64 chatId, const OrderedIdSet& userIds,
                        std::optional<qint64> messageId = std::nullopt,
                        std::optional<qint64> focusedMessageId = std::nullopt, bool replace = false) = 0;
  virtual void openChannel(QObject* context, qint64 channelId, std::optional<QString> topicName = std::nullopt,
                           std::optional<qint64> messageId = std::nullopt,
                           std::optional<qint64> focusedMessageId = std::nullopt, bool replace = false) = 0;
};

// Records what it is asked to open and opens nothing; stands in until the
// conversation pages open chats themselves.
class RecordingOpenChat : public OpenChatMixin {
 public:
  struct Request {
    bool channel = false;
    qint64 id = 0;  // the chat id, or the channel id
    QList<qint64> userIds;
    std::optional<QString> topicName;
    std::optional<qint64> messageId;
    std::optional<qint64> focusedMessageId;
    bool replace = false;
  };

  void openChat(QObject*, qint64 chatId, const OrderedIdSet& userIds, std::optional<qint64> messageId,
                std::optional<qint64> focusedMessageId, bool replace) override {
    requests.append({false, chatId, userIds.toList(), std::nullopt, messageId, focusedMessageId, replace});
  }
  void openChannel(QObject*, qint64 channelId, std::optional<QString> topicName, std::optional<qint64> messageId,
                   std::optional<qint64> focusedMessageId, bool replace) override {
    requests.append({true, channelId, {}, std::move(topicName), messageId, focusedMessageId, replace});
  }

  QList<Request> requests;
};

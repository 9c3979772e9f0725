#pragma once

// An opener that records what it is asked to open and opens nothing.

#include "features/conversation/open_chat_mixin.h"

#include <QList>

namespace testing_support {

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

}  // namespace testing_support

#pragma once

// Opens a conversation from anywhere: the messenger's right pane on wide
// windows, a page on narrow ones.

#include "core/utils/ordered_id_set.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class AppRouter;
class MessengerCubit;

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

// The application's opener: the messenger holder on wide windows, the router
// on narrow ones.
class AppOpenChat final : public OpenChatMixin {
 public:
  using MessengerSource = std::function<std::shared_ptr<MessengerCubit>()>;

  AppOpenChat(MessengerSource messenger, AppRouter* router);

  void openChat(QObject* context, qint64 chatId, const OrderedIdSet& userIds, std::optional<qint64> messageId,
                std::optional<qint64> focusedMessageId, bool replace) override;
  void openChannel(QObject* context, qint64 channelId, std::optional<QString> topicName,
                   std::optional<qint64> messageId, std::optional<qint64> focusedMessageId, bool replace) override;

  // The width that decides the layout: the context item's window, else the router's.
  qreal windowWidth(QObject* context) const;

 private:
  MessengerSource messenger_;
  AppRouter* router_;
};

// The opener as the views call it: `OpenChat.openChat(item, chatId, [ids], messageId, focusedId, replace)`.
// Absent ids are null or undefined.
class OpenChatQml : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(OpenChat)
  QML_SINGLETON

 public:
  explicit OpenChatQml(QObject* parent = nullptr) : QObject(parent) {}

  Q_INVOKABLE void openChat(QObject* context, qint64 chatId, const QVariantList& userIds,
                            const QVariant& messageId = {}, const QVariant& focusedMessageId = {},
                            bool replace = false);
  Q_INVOKABLE void openChannel(QObject* context, qint64 channelId, const QVariant& topicName = {},
                               const QVariant& messageId = {}, const QVariant& focusedMessageId = {},
                               bool replace = false);
};

/*
 * Opens a chat or channel in one of two ways, chosen by the width of the asking view's window: on
 * wide windows the messenger shows it in place, on narrow ones the router pushes or replaces a
 * page. Calls from QML enter through OpenChatQml, which turns loose QVariant arguments into typed
 * optionals and hands them to the OpenChatMixin registered in the container; with none registered,
 * the call does nothing. The messenger is asked for through a callback at each call, so a null one
 * must be expected every time.
 */
#include "features/conversation/open_chat_mixin.h"

#include "core/async/spawn.h"
#include "core/config/screen_size.h"
#include "core/dependency_injection/container.h"
#include "features/messenger/messenger_cubit.h"
#include "navigation/app_router.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace {

QVariant idOrNull(std::optional<qint64> id) { return id ? QVariant::fromValue(*id) : QVariant(); }

// Both keys are in the map even when an id is absent. The value is then an invalid QVariant, so a
// reader must test the value, not the key.
QVariantMap extraIds(std::optional<qint64> messageId, std::optional<qint64> focusedMessageId) {
  return {{QStringLiteral("messageId"), idOrNull(messageId)},
          {QStringLiteral("focusedMessageId"), idOrNull(focusedMessageId)}};
}

// Undefined, null and text that is no number all become "no id": "12" gives 12, "abc" gives
// nullopt. A plain 0 stays an id of 0.
std::optional<qint64> optionalId(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  bool ok = false;
  const qint64 id = value.toLongLong(&ok);
  return ok ? std::optional<qint64>(id) : std::nullopt;
}

}  // namespace

AppOpenChat::AppOpenChat(MessengerSource messenger, AppRouter* router)
    : messenger_(std::move(messenger)), router_(router) {}

qreal AppOpenChat::windowWidth(QObject* context) const {
  // An item not yet placed in a window, or whose window still has width 0, cannot decide the
  // layout, so the router's width is used.
  if (auto* item = qobject_cast<QQuickItem*>(context); item && item->window() && item->window()->width() > 0) {
    return item->window()->width();
  }
  return router_ ? router_->windowWidth() : 0;
}

void AppOpenChat::openChat(QObject* context, qint64 chatId, const OrderedIdSet& userIds,
                           std::optional<qint64> messageId, std::optional<qint64> focusedMessageId, bool replace) {
  if (isNarrow(currentSize(windowWidth(context)))) {
    if (!router_) return;
    // Route parameters are strings: the ids 5 and 9 travel as "5,9", in the set's own order.
    QStringList ids;
    for (qint64 id : userIds) ids.append(QString::number(id));
    const QVariantMap params{{QStringLiteral("chatId"), QString::number(chatId)},
                             {QStringLiteral("userIds"), ids.join(QLatin1Char(','))}};
    const QVariantMap extra = extraIds(messageId, focusedMessageId);
    if (replace) {
      router_->replaceNamed(QStringLiteral("/group-chat"), params, extra);
    } else {
      router_->pushNamed(QStringLiteral("/group-chat"), params, extra);
    }
    return;
  }
  // The messenger finds the first unread message itself.
  if (auto messenger = messenger_ ? messenger_() : nullptr) {
    // Only the member ids and the focused message reach the messenger; chatId, messageId and
    // replace matter to the narrow path alone.
    spawn(messenger->createEmptyChat(userIds, focusedMessageId), "OpenChat::openChat");
  }
}

void AppOpenChat::openChannel(QObject* context, qint64 channelId, std::optional<QString> topicName,
                              std::optional<qint64> messageId, std::optional<qint64> focusedMessageId,
                              bool replace) {
  // Needed on narrow windows too: the route wants a chatId, and only the messenger's chat list
  // links it to the channelId.
  auto messenger = messenger_ ? messenger_() : nullptr;
  if (!messenger) return;
  const ChatEntity* chat = nullptr;
  for (const ChatEntity& c : messenger->state().chats) {
    if (c.channelId == channelId) {
      chat = &c;
      break;
    }
  }
  // A channel the chat list has not loaded opens nothing.
  if (!chat) return;
  if (!isNarrow(currentSize(windowWidth(context)))) {
    // `chat` points into the messenger's list. The copy stays valid even if selecting a chat
    // changes that list.
    const ChatEntity found = *chat;
    messenger->selectChat(found, topicName, focusedMessageId);
    return;
  }
  if (!router_) return;
  QVariantMap params{{QStringLiteral("chatId"), QString::number(chat->chatId)},
                     {QStringLiteral("channelId"), QString::number(channelId)}};
  const QVariantMap extra = extraIds(messageId, focusedMessageId);
  // An empty topic name counts as none here, so "" leads to the channel page and not to a topic
  // page without a name.
  if (!topicName || topicName->isEmpty()) {
    // The whole channel is always pushed.
    router_->pushNamed(QStringLiteral("/channel-chat"), params, extra);
    return;
  }
  params[QStringLiteral("topicName")] = *topicName;
  if (replace) {
    router_->replaceNamed(QStringLiteral("/channel-chat/topic"), params, extra);
  } else {
    router_->pushNamed(QStringLiteral("/channel-chat/topic"), params, extra);
  }
}

void OpenChatQml::openChat(QObject* context, qint64 chatId, const QVariantList& userIds, const QVariant& messageId,
                           const QVariant& focusedMessageId, bool replace) {
  auto& container = Container::instance();
  if (!container.isRegistered<OpenChatMixin>()) return;
  OrderedIdSet ids;
  for (const QVariant& id : userIds) ids.insert(id.toLongLong());
  container.get<OpenChatMixin>()->openChat(context, chatId, ids, optionalId(messageId), optionalId(focusedMessageId),
                                           replace);
}

void OpenChatQml::openChannel(QObject* context, qint64 channelId, const QVariant& topicName,
                              const QVariant& messageId, const QVariant& focusedMessageId, bool replace) {
  auto& container = Container::instance();
  if (!container.isRegistered<OpenChatMixin>()) return;
  std::optional<QString> topic;
  // Undefined and null leave the topic unset, while an empty string is passed on as an empty
  // topic.
  if (topicName.isValid() && !topicName.isNull()) topic = topicName.toString();
  container.get<OpenChatMixin>()->openChannel(context, channelId, topic, optionalId(messageId),
                                              optionalId(focusedMessageId), replace);
}

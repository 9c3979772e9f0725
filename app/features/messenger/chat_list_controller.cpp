/*
 * Connects the chat list's views with the messenger, info panel and mute cubits. It owns the list
 * model and an index from chat id to row, which chat() rebuilds on the first lookup after the rows
 * have changed place. Selection, info panel and mute actions find their entity through chat() and
 * pass it to a cubit. In the other direction, onStateChanged copies the messenger's selection and
 * reports changes as signals. The holders can be null, so they are checked before use.
 */
#include "features/messenger/chat_list_controller.h"

#include "core/async/spawn.h"
#include "core/network/http_exception.h"
#include "core/widgets/snack_bars.h"
#include "features/app/app_holders.h"
#include "features/info_panel/info_panel_cubit.h"
#include "features/messenger/chat_list_model.h"
#include "features/messenger/messenger_cubit.h"
#include "features/mute/mute_cubit.h"

#include <QDebug>
#include <QQuickItem>

ChatListController::ChatListController(QObject* parent)
    : ChatListController(Holders{AppHolders::instance()->shared<MessengerCubit>(),
                                 AppHolders::instance()->shared<InfoPanelCubit>(),
                                 AppHolders::instance()->shared<MuteCubit>()},
                         parent) {}

ChatListController::ChatListController(Holders holders, QObject* parent)
    : QObject(parent), holders_(std::move(holders)) {
  chats_ = new ChatListModel(holders_.messenger, this);
  // Only marks the index as stale, so a burst of row changes costs no rebuild until the next
  // lookup. The mark comes before the signal, because a slot may call chat() at once.
  const auto invalidate = [this] {
    indexValid_ = false;
    Q_EMIT chatsUpdated();
  };
  connect(chats_, &QAbstractItemModel::rowsInserted, this, invalidate);
  connect(chats_, &QAbstractItemModel::rowsRemoved, this, invalidate);
  connect(chats_, &QAbstractItemModel::rowsMoved, this, invalidate);
  connect(chats_, &QAbstractItemModel::modelReset, this, invalidate);
  // Changed data leaves the rows in their places, so the index stays valid.
  connect(chats_, &QAbstractItemModel::dataChanged, this, [this] { Q_EMIT chatsUpdated(); });
  if (holders_.messenger) {
    connect(holders_.messenger.get(), &CubitBase::stateChanged, this, &ChatListController::onStateChanged);
    // Picks up a chat that was selected before this object existed; otherwise hadSelection_ would
    // be wrong when that selection is cleared.
    onStateChanged();
  }
}

ChatListController::~ChatListController() = default;

QAbstractItemModel* ChatListController::chats() const { return chats_; }

QVariant ChatListController::selectedChatId() const {
  // An invalid QVariant reaches QML as undefined, which marks "no chat" without reserving an id
  // for it.
  return selectedChatId_ ? QVariant(double(*selectedChatId_)) : QVariant();
}

QVariant ChatListController::selectedTopic() const { return selectedTopic_ ? QVariant(*selectedTopic_) : QVariant(); }

// The pointer leads into the model's rows, so use it at once and do not keep it over a change of
// the model or a co_await.
const ChatEntity* ChatListController::chat(qint64 chatId) const {
  const auto& rows = chats_->rows();
  if (!indexValid_) {
    index_.clear();
    index_.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) index_.insert(rows[i].chatId, i);
    indexValid_ = true;
  }
  const qsizetype at = index_.value(chatId, -1);
  // -1 stands for an unknown id; the upper bound keeps an outdated position from reading past the
  // rows.
  return at >= 0 && at < rows.size() ? &rows[at] : nullptr;
}

void ChatListController::onStateChanged() {
  const auto& s = holders_.messenger->state();
  std::optional<qint64> id;
  if (s.selectedChat) id = s.selectedChat->chatId;
  const bool changed = id != selectedChatId_ || s.selectedTopic != selectedTopic_;
  selectedChatId_ = id;
  selectedTopic_ = s.selectedTopic;
  const bool has = s.selectedChat.has_value();
  // Holds only on the step from some chat to none. Going from chat 5 to chat 7 emits
  // selectionChanged alone; closing chat 7 emits both signals, after the fields are up to date.
  const bool cleared = hadSelection_ && !has;
  hadSelection_ = has;
  if (changed) Q_EMIT selectionChanged();
  if (cleared) Q_EMIT selectionCleared();
}

void ChatListController::followInfoPanel(double chatId) {
  // A closed panel stays closed; only an open one switches to the kind of the given chat.
  if (!holders_.infoPanel || holders_.infoPanel->status() == InfoPanelStatus::closed) return;
  const ChatEntity* c = chat(qint64(chatId));
  if (!c) return;
  holders_.infoPanel->followStatus(c->type == ChatType::channel ? InfoPanelStatus::channelInfo
                                                                 : InfoPanelStatus::dmInfo);
}

void ChatListController::selectChat(double chatId) {
  const ChatEntity* c = chat(qint64(chatId));
  if (!c || !holders_.messenger) return;
  holders_.messenger->selectChat(*c);
}

void ChatListController::selectTopic(double chatId, const QString& topicName) {
  const ChatEntity* c = chat(qint64(chatId));
  if (!c || !holders_.messenger) return;
  holders_.messenger->selectChat(*c, topicName);
}

void ChatListController::readAll(double chatId, const QVariant& topicName) {
  if (!holders_.messenger) return;
  std::optional<QString> topic;
  // Undefined or null from QML becomes "no topic".
  if (topicName.isValid() && !topicName.isNull()) topic = topicName.toString();
  spawn(holders_.messenger->readAllMessages(qint64(chatId), topic), "read all messages");
}

QCoro::QmlTask ChatListController::toggleChannelMute(QQuickItem* context, double chatId) {
  const ChatEntity* c = chat(qint64(chatId));
  // QML still gets a task to wait for when the chat is unknown: muteTask answers false for an
  // entity whose chatId is 0.
  if (!c) return muteTask(context, ChatEntity{}, std::nullopt, false);
  return muteTask(context, *c, std::nullopt, !c->isMuted);
}

QCoro::QmlTask ChatListController::setTopicMuted(QQuickItem* context, double chatId, const QString& topicName,
                                                 bool muted) {
  const ChatEntity* c = chat(qint64(chatId));
  return muteTask(context, c ? *c : ChatEntity{}, topicName, muted);
}

// Gives true only after the request has succeeded. The entity and topic are taken by value because
// the model may change while the coroutine is suspended, and the item is a QPointer because it may
// be destroyed meanwhile.
QCoro::Task<QVariant> ChatListController::muteTask(QPointer<QQuickItem> context, ChatEntity chat,
                                                   std::optional<QString> topic, bool muted) {
  // The local shared pointer keeps the cubit alive across the co_await, even if the controller
  // goes first.
  auto mute = holders_.mute;
  if (!mute || chat.chatId == 0) co_return false;
  try {
    if (topic) {
      // A topic is addressed by its channel, so a chat without a channel id cannot have one muted.
      if (!chat.channelId) co_return false;
      auto task = muted ? mute->muteTopic(*chat.channelId, *topic) : mute->unmuteTopic(*chat.channelId, *topic);
      co_await std::move(task);
    } else {
      auto task = muted ? mute->muteChannel(chat) : mute->unmuteChannel(chat);
      co_await std::move(task);
    }
    co_return true;
  } catch (const HttpException&) {
    if (context) showErrorSnackBar(context, std::current_exception());
  } catch (const std::exception& e) {
    qWarning().noquote() << "mute failed -" << e.what();
  }
  co_return false;
}

// Returned as a task so that the caller can wait for the topics and sees a failure; loadTopics
// starts its request and returns at once.
QCoro::Task<> ChatListController::getChannelTopics(qint64 channelId) {
  auto messenger = holders_.messenger;
  if (!messenger) co_return;
  auto task = messenger->getChannelTopics(channelId);
  co_await std::move(task);
}

void ChatListController::loadTopics(qint64 channelId) {
  if (!holders_.messenger) return;
  spawn(holders_.messenger->loadTopics(channelId), "load topics");
}

QCoro::Task<> ChatListController::setPinned(qint64 chatId, bool pinned) {
  // Without a messenger the task simply completes, so a row waiting on it still ends its loading
  // state.
  if (!holders_.messenger) co_return;
  auto messenger = holders_.messenger;
  auto task = pinned ? messenger->pinChat(chatId) : messenger->unpinChat(chatId);
  co_await std::move(task);
}

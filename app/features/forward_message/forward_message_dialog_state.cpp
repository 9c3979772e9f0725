/*
 * Joins the messenger's state, the search text and the chosen tab into the rows of the forward
 * dialog, and carries out the forwarding. Every change of these inputs ends in `refilter`, whose
 * result goes through the forward cubit and its state signal into `model_`. Forwarding loads the
 * messages, hands them to the selection cubit and then opens the target. The dialog can be
 * dismissed or destroyed during that load, so the coroutines check `self` and `dismissed_` once it
 * returns.
 */
#include "features/forward_message/forward_message_dialog_state.h"

#include "core/async/spawn.h"
#include "features/conversation/open_chat_mixin.h"
#include "core/network/http_exception.h"
#include "features/forward_message/forward_message_cubit.h"
#include "features/messages/messages_cubit.h"
#include "features/messages/messages_select_cubit.h"
#include "features/messenger/messenger_cubit.h"

#include <QDebug>

ForwardMessageDialogState::ForwardMessageDialogState(Holders holders, std::optional<qint64> messageId,
                                                     QList<MessageEntity> selectedMessages,
                                                     std::optional<QString> selectedText, QObject* parent)
    : QObject(parent),
      holders_(std::move(holders)),
      messageId_(messageId),
      selectedMessages_(std::move(selectedMessages)),
      selectedText_(std::move(selectedText)) {
  if (!holders_.forward) holders_.forward = std::make_shared<ForwardMessageCubit>();
  // Connected before the first `refilter` below, so that its result already reaches the model.
  connect(holders_.forward.get(), &CubitBase::stateChanged, this, [this] {
    model_.apply(holders_.forward->chats());
    Q_EMIT loadedChanged();
  });
  if (holders_.messenger) {
    // Opens on the folder the messenger shows.
    selectedTabIndex_ = std::max(0, holders_.messenger->state().selectedFolderIndex);
    connect(holders_.messenger.get(), &CubitBase::stateChanged, this, &ForwardMessageDialogState::onMessengerState);
  }
  refilter();
}

ForwardMessageDialogState::~ForwardMessageDialogState() { dismiss(); }

// The flag makes a forward still waiting for its messages open nothing when it resumes. The
// messenger is shared and is only disconnected, while the forward cubit belongs to this dialog and
// is closed; `refilter` checks the flag before it uses that cubit.
void ForwardMessageDialogState::dismiss() {
  dismissed_ = true;
  if (holders_.messenger) disconnect(holders_.messenger.get(), nullptr, this, nullptr);
  if (holders_.forward) holders_.forward->close();
}

bool ForwardMessageDialogState::loaded() const { return holders_.forward && !holders_.forward->isInitial(); }

QStringList ForwardMessageDialogState::folderTitles() const {
  QStringList titles;
  if (!holders_.messenger) return titles;
  // Title positions are tab indexes: `folderFilteredChats` looks up the selected tab in this same
  // list.
  for (const FolderEntity& folder : holders_.messenger->state().folders) titles.append(folder.title);
  return titles;
}

void ForwardMessageDialogState::setSearchText(const QString& text) {
  if (text == searchText_) return;
  // Kept as typed for the text field; only `refilter` trims and lower-cases it, so " Dev "
  // searches for "dev".
  searchText_ = text;
  Q_EMIT searchTextChanged();
  refilter();
}

void ForwardMessageDialogState::selectTab(int index) {
  if (index == selectedTabIndex_) return;
  selectedTabIndex_ = index;
  Q_EMIT selectedTabIndexChanged();
  refilter();
}

void ForwardMessageDialogState::refilter() {
  if (dismissed_ || !holders_.messenger) {
    // Without a messenger an empty list is still applied, so that `loaded` turns true and the
    // dialog shows no rows instead of waiting.
    if (!dismissed_) holders_.forward->applyChatFilter({});
    return;
  }
  holders_.forward->applyChatFilter(folderFilteredChats(holders_.messenger->state(), selectedTabIndex_),
                                    searchText_.trimmed().toLower());
}

// Runs at every messenger state, not only when folders change, because the rows are taken from its
// chats.
void ForwardMessageDialogState::onMessengerState() {
  if (dismissed_) return;
  Q_EMIT foldersChanged();
  // The selected folder went away: back to "All".
  if (selectedTabIndex_ >= holders_.messenger->state().folders.size() && selectedTabIndex_ != 0) {
    // With three folders and tab 2 open, losing one folder gives 2 >= 2 and leads here. Tab 0 is
    // left out of the test, so an empty folder list signals no change.
    selectedTabIndex_ = 0;
    Q_EMIT selectedTabIndexChanged();
  }
  refilter();
}

void ForwardMessageDialogState::toggleExpanded(qint64 chatId) {
  const ChatEntity* chat = model_.chat(chatId);
  if (!chat) return;
  const bool expanded = !model_.isExpanded(chatId);
  model_.setExpanded(chatId, expanded);
  // Fetches only on unfolding, and again each time the known list is empty. The topics show up
  // once they are in the messenger's state and `refilter` brings them into the row.
  if (expanded && (!chat->topics || chat->topics->isEmpty()) && chat->channelId && holders_.messenger) {
    spawn(holders_.messenger->getChannelTopics(*chat->channelId), "MessengerCubit::getChannelTopics");
  }
}

void ForwardMessageDialogState::setBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  Q_EMIT busyChanged();
}

// A selection wins over the single `messageId_`; with neither, the result is empty. Only the ids
// of the selected messages are used, and the messages themselves are fetched through the messages
// cubit.
QCoro::Task<QList<MessageEntity>> ForwardMessageDialogState::collect(QList<MessageEntity> selected) {
  // The coroutine's own reference keeps the cubit alive if the dialog goes during the wait.
  // `messageId_` is read before any wait for the same reason.
  auto messages = holders_.messages;
  if (!selected.isEmpty()) {
    QList<qint64> ids;
    for (const MessageEntity& m : selected) ids.append(m.id);
    auto task = messages->getMessagesListByIds(std::move(ids));
    QList<MessageEntity> loaded = co_await std::move(task);
    co_return loaded;
  }
  if (messageId_) {
    auto task = messages->getMessageById(*messageId_);
    MessageEntity one = co_await std::move(task);
    co_return QList<MessageEntity>{std::move(one)};
  }
  co_return QList<MessageEntity>{};
}

QCoro::Task<> ForwardMessageDialogState::forwardToChat(qint64 chatId) {
  const ChatEntity* row = model_.chat(chatId);
  if (!row || row->type == ChatType::channel) co_return;
  // A copy, because the model may replace or remove its rows while the messages load.
  const ChatEntity chat = *row;
  QPointer<ForwardMessageDialogState> self(this);
  auto select = holders_.select;
  auto opener = holders_.opener;
  setBusy(true);
  QList<MessageEntity> messages;
  try {
    // Uses the selection from when the dialog opened, unlike `forwardToTopic`.
    auto collecting = collect(selectedMessages_);
    messages = co_await std::move(collecting);
  } catch (const HttpException& e) {
    if (self) {
      self->setBusy(false);
      if (!self->dismissed_) Q_EMIT self->errorOccurred(e.message().isEmpty() ? QString::fromUtf8(e.what()) : e.message());
    }
    co_return;
  } catch (...) {
    // Other errors go on to the caller, but the dialog must not stay busy.
    if (self) self->setBusy(false);
    throw;
  }
  // Comes before `openChat`, so that the messages are in place when the chat opens. It needs
  // nothing of the dialog and runs even if that has gone.
  if (select) select->setForwardMessages(messages, true);
  if (!self) co_return;
  self->setBusy(false);
  if (self->dismissed_) co_return;
  Q_EMIT self->closeRequested();
  OrderedIdSet userIds;
  for (qint64 id : chat.userIds.value_or(QList<qint64>())) userIds.insert(id);
  std::optional<qint64> firstUnread;
  if (!chat.unreadMessages.isEmpty()) firstUnread = chat.unreadMessages.toList().first();
  if (opener) opener->openChat(self->parent(), chat.chatId, userIds, firstUnread, std::nullopt, true);
}

QCoro::Task<> ForwardMessageDialogState::forwardToTopic(qint64 chatId, QString topicName) {
  const ChatEntity* row = model_.chat(chatId);
  if (!row || !row->channelId) co_return;
  const qint64 channelId = *row->channelId;
  QPointer<ForwardMessageDialogState> self(this);
  auto select = holders_.select;
  auto opener = holders_.opener;
  QObject* context = parent();
  // The selection as it is now, not as it was when the dialog opened.
  const QList<MessageEntity> selected = select ? select->state().selectedMessages : QList<MessageEntity>();
  setBusy(true);
  bool failed = false;
  QList<MessageEntity> messages;
  try {
    // When nothing is selected now, `collect` falls back to the dialog's single message.
    auto collecting = collect(selected);
    messages = co_await std::move(collecting);
  } catch (const HttpException& e) {
    failed = true;
    if (self && !self->dismissed_) Q_EMIT self->errorOccurred(e.message().isEmpty() ? QString::fromUtf8(e.what()) : e.message());
  } catch (...) {
    if (self) self->setBusy(false);
    throw;
  }
  if (!self) co_return;
  self->setBusy(false);
  // After a failed load the selection cubit keeps its forward messages as they were and no channel
  // opens.
  if (!failed && !self->dismissed_) {
    if (select) select->setForwardMessages(messages, true);
    if (opener) opener->openChannel(context, channelId, topicName, std::nullopt, std::nullopt, true);
  }
  Q_EMIT self->closeRequested();
}

void ForwardMessageDialogState::chooseChat(qint64 chatId) {
  // Stops a second tap from starting another load: the coroutine sets `busy_` before its first
  // wait. The check is only here and in `chooseTopic`, so direct callers of the coroutines bypass
  // it.
  if (busy_) return;
  spawn(forwardToChat(chatId), "ForwardMessageDialog::forwardToChat");
}

void ForwardMessageDialogState::chooseTopic(qint64 chatId, const QString& topicName) {
  if (busy_) return;
  spawn(forwardToTopic(chatId, topicName), "ForwardMessageDialog::forwardToTopic");
}

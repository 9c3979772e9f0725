/*
 * Keeps one list of messages in two roles: the selection while select mode is on, and the messages
 * waiting for the next send once it is off. Two fields outside the emitted state say where a
 * waiting list belongs: owner_ names a reply's conversation, and forNextConversation_ lets a
 * forward outlast one conversationOpened(). Choosing other messages resets both, so neither can
 * stick to a list it was not set for.
 */
#include "features/messages/messages_select_cubit.h"

#include "features/organizations/organizations_cubit.h"

#include <utility>

MessagesSelectCubit::MessagesSelectCubit(std::shared_ptr<OrganizationsCubit> organizations, QObject* parent)
    : Cubit<MessagesSelectState>(MessagesSelectState{}, parent), organizations_(std::move(organizations)) {
  if (organizations_) {
    // Records the starting organization before listening. Without this call the first real switch
    // would be taken for the starting value and would not empty the list.
    onOrganizationSelected(organizations_->state().selectedOrganizationId);
    connect(organizations_.get(), &CubitBase::stateChanged, this,
            [this] { onOrganizationSelected(organizations_->state().selectedOrganizationId); });
  }
}

MessagesSelectCubit::~MessagesSelectCubit() { close(); }

void MessagesSelectCubit::close() {
  // Cuts the link first, so that an organization change cannot reach a closed cubit.
  if (organizations_) disconnect(organizations_.get(), nullptr, this, nullptr);
  CubitBase::close();
}

void MessagesSelectCubit::setSelectMode(bool isSelectMode, std::optional<MessageEntity> selectedMessage) {
  if (isSelectMode) {
    forNextConversation_ = false;
    owner_.clear();
    QList<MessageEntity> selection;
    if (selectedMessage) selection.append(std::move(*selectedMessage));
    emitState(state().copyWith(true, std::move(selection)));
  } else {
    // Passing no list makes copyWith keep the current one, which turns the selection into the
    // waiting list.
    emitState(state().copyWith(false));
  }
}

void MessagesSelectCubit::toggleMessageSelection(const MessageEntity& message) {
  QList<MessageEntity> selection = state().selectedMessages;
  const auto removed = selection.removeIf([&](const MessageEntity& m) { return m.id == message.id; });
  if (removed == 0) selection.append(message);
  forNextConversation_ = false;
  owner_.clear();
  // Select mode stays on even when the last selected message was just removed.
  emitState(state().copyWith(true, std::move(selection)));
}

void MessagesSelectCubit::setReplyMessages(QList<MessageEntity> messages, const QString& owner) {
  setForwardMessages(std::move(messages));
  // Must follow setForwardMessages, which clears owner_.
  owner_ = owner;
}

void MessagesSelectCubit::setForwardMessages(QList<MessageEntity> messages, bool forNextConversation) {
  owner_.clear();
  forNextConversation_ = forNextConversation;
  emitState(state().copyWith(false, std::move(messages)));
}

void MessagesSelectCubit::followOwner(const QString& from, const QString& to) {
  // An empty owner_ means the messages are bound to no conversation, so a rename must not bind
  // them to one.
  if (owner_.isEmpty() || owner_ != from || from == to) return;
  owner_ = to;
  // The state's content is unchanged; emitting it tells listeners to read owner() again.
  emitState(state().copyWith(state().isSelectMode));
}

void MessagesSelectCubit::followEdit(qint64 messageId, const QString& content) {
  if (state().isSelectMode) return;
  QList<MessageEntity> waiting = state().selectedMessages;
  bool changed = false;
  for (MessageEntity& m : waiting) {
    if (m.id != messageId || m.content == content) continue;
    m.content = content;
    changed = true;
  }
  if (changed) emitState(state().copyWith(false, std::move(waiting)));
}

void MessagesSelectCubit::clearForwardMessages() {
  forNextConversation_ = false;
  owner_.clear();
  emitState(state().copyWith(false, QList<MessageEntity>()));
}

void MessagesSelectCubit::conversationOpened() {
  // The exchange stands first so that the flag is spent on every call. A forward set with the flag
  // survives the first opening and is emptied by the second.
  if (std::exchange(forNextConversation_, false) || state().selectedMessages.isEmpty()) {
    setSelectMode(false);
    return;
  }
  clearForwardMessages();
}

bool MessagesSelectCubit::isSelected(qint64 messageId) const {
  for (const MessageEntity& m : state().selectedMessages) {
    if (m.id == messageId) return true;
  }
  return false;
}

QVariantList MessagesSelectCubit::selectedIds() const {
  QVariantList ids;
  for (const MessageEntity& m : state().selectedMessages) ids.append(m.id);
  return ids;
}

void MessagesSelectCubit::onOrganizationSelected(std::optional<qint64> organizationId) {
  // organizationKnown_ is separate because "none selected" is a valid value too: going from none
  // to an organization counts as a switch, while the very first call only records.
  if (organizationKnown_ && organizationId == organizationId_) return;
  const bool switched = organizationKnown_;
  organizationKnown_ = true;
  organizationId_ = organizationId;
  if (switched && (!state().selectedMessages.isEmpty() || state().isSelectMode)) clearForwardMessages();
}

/*
 * Narrows the messenger's chats for the forward dialog in two stages that the caller chains:
 * `folderFilteredChats` by folder tab, then `applyChatFilter` by title, which emits a success
 * state even when nothing matches.
 */
#include "features/forward_message/forward_message_cubit.h"

#include "features/messenger/messenger_state.h"

ForwardMessageCubit::ForwardMessageCubit(QObject* parent)
    : Cubit<ForwardMessageState>(ForwardMessageState{ForwardMessageInitial{}}, parent) {}

void ForwardMessageCubit::applyChatFilter(const QList<ChatEntity>& chats, const QString& query) {
  QList<ChatEntity> kept;
  kept.reserve(chats.size());
  for (const ChatEntity& chat : chats) {
    if (query.isEmpty() || chat.displayTitle.toLower().contains(query)) kept.append(chat);
  }
  emitState(ForwardMessageState{ForwardMessageSuccess{std::move(kept)}});
}

QList<ChatEntity> ForwardMessageCubit::chats() const {
  if (const auto* success = std::get_if<ForwardMessageSuccess>(&state().value)) return success->chats;
  return {};
}

QList<ChatEntity> folderFilteredChats(const MessengerState& state, int selectedTabIndex) {
  // Tab 0 gives the whole list, whatever its folder holds. With three folders, only tabs 1 and 2
  // filter; -1 or 3 gives every chat.
  if (selectedTabIndex <= 0 || selectedTabIndex >= state.folders.size()) return state.chats;
  const OrderedIdSet& members = state.folders[selectedTabIndex].folderItems;
  QList<ChatEntity> kept;
  for (const ChatEntity& chat : state.chats) {
    if (members.contains(chat.chatId)) kept.append(chat);
  }
  return kept;
}

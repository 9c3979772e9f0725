/*
 * Finds the chat a draft belongs to, to show its title or to open it. Both QML calls first take
 * the application's holders unless some were given, then look the draft up in the cubit's state
 * and match it against the messenger's chats. Names are not cached: a revision number grows with
 * the messenger's state, so bindings that read it ask again.
 */
#include "features/drafts/drafts_view_state.h"

#include "core/dependency_injection/container.h"
#include "features/app/app_holders.h"
#include "features/drafts/drafts_cubit.h"
#include "features/messenger/messenger_cubit.h"
#include "features/profile/profile_cubit.h"

#include <QSet>

#include <algorithm>

DraftsViewState::DraftsViewState(QObject* parent) : QObject(parent) {}

// Announces new names at once, which useHolders leaves out so that takeAppHolders can call it from
// inside a binding.
void DraftsViewState::setHolders(DraftsCubit* drafts, MessengerCubit* messenger, ProfileCubit* profile) {
  useHolders(drafts, messenger, profile);
  ++namesRevision_;
  Q_EMIT namesChanged();
}

void DraftsViewState::useHolders(DraftsCubit* drafts, MessengerCubit* messenger, ProfileCubit* profile) {
  drafts_ = drafts;
  messenger_ = messenger;
  profile_ = profile;
  holdersGiven_ = true;
  // Without this a messenger replaced by another would go on raising the revision.
  disconnect(messengerConnection_);
  if (messenger) {
    messengerConnection_ = connect(messenger, &CubitBase::stateChanged, this, [this] {
      ++namesRevision_;
      Q_EMIT namesChanged();
    });
  }
}

std::optional<ChatEntity> DraftsViewState::chatForDraft(const QList<ChatEntity>& chats, const DraftEntity& draft,
                                                        qint64 ownUserId) {
  if (draft.type == DraftType::private_) {
    // The own id is added because a chat's userIds are compared with the recipients and the own
    // user together: a draft to 5 from user 9 looks for the members 5 and 9.
    QList<qint64> members = draft.to;
    members.append(ownUserId);
    for (const ChatEntity& chat : chats) {
      const QList<qint64> ids = chat.userIds.value_or(QList<qint64>());
      if (chat.type != ChatType::channel && DraftEntityMatcher::matchesUsers(DraftEntity{.to = ids}, members)) return chat;
    }
    return std::nullopt;
  }
  if (draft.to.isEmpty()) return std::nullopt;
  for (const ChatEntity& chat : chats) {
    if (chat.channelId == draft.to.first()) return chat;
  }
  return std::nullopt;
}

OpenChatMixin* DraftsViewState::openChat() {
  if (!openChat_ && Container::instance().isRegistered<OpenChatMixin>()) {
    openChat_ = Container::instance().get<OpenChatMixin>();
  }
  return openChat_.get();
}

void DraftsViewState::takeAppHolders() {
  // Holders given once stay, even null ones. While there is no AppHolders instance the flag stays
  // false, so the next call tries again.
  if (holdersGiven_) return;
  if (AppHolders* holders = AppHolders::instance()) {
    // Taken while a binding asks for names: announcing them would loop that binding.
    useHolders(holders->get<DraftsCubit>(), holders->get<MessengerCubit>(), holders->get<ProfileCubit>());
  }
}

QString DraftsViewState::recipientsOf(qint64 draftId, const QString& fallback) {
  takeAppHolders();
  if (!drafts_ || !messenger_) return fallback;
  for (const DraftEntity& draft : drafts_->state().drafts) {
    if (draft.id != draftId || draft.to.isEmpty()) continue;
    // -1 stands for a profile that has not loaded; the search by size below then covers direct
    // drafts.
    const qint64 ownId = profile_ && profile_->state().user ? profile_->state().user->userId : -1;
    const QList<ChatEntity>& chats = messenger_->state().chats;
    if (const auto chat = chatForDraft(chats, draft, ownId)) return chat->displayTitle;
    // Without the own id: the direct chat of the recipients and one more person.
    if (draft.type == DraftType::private_) {
      for (const ChatEntity& chat : chats) {
        const QList<qint64> ids = chat.userIds.value_or(QList<qint64>());
        // A draft to 5 and 7 fits a chat of 5, 7 and 9: three members, two recipients plus one.
        // The size test keeps out larger groups that also hold 5 and 7. The first fit wins.
        if (chat.type == ChatType::channel || ids.size() != draft.to.size() + 1) continue;
        if (std::all_of(draft.to.cbegin(), draft.to.cend(), [&](qint64 id) { return ids.contains(id); })) {
          return chat.displayTitle;
        }
      }
    }
  }
  return fallback;
}

bool DraftsViewState::open(QQuickItem* context, qint64 draftId) {
  takeAppHolders();
  if (!drafts_ || !messenger_) return false;
  std::optional<DraftEntity> draft;
  for (const DraftEntity& d : drafts_->state().drafts) {
    if (d.id == draftId) draft = d;
  }
  if (!draft) return false;
  const qint64 ownId = profile_ && profile_->state().user ? profile_->state().user->userId : -1;
  const auto chat = chatForDraft(messenger_->state().chats, *draft, ownId);
  // The opener is tested before use because it stays null when none was set and the container has
  // none registered.
  if (!chat || !openChat()) return false;
  const std::optional<qint64> firstUnread =
      chat->unreadMessages.isEmpty() ? std::nullopt : std::optional<qint64>(chat->unreadMessages.toList().first());
  if (draft->type == DraftType::private_) {
    OrderedIdSet members;
    for (qint64 id : chat->userIds.value_or(QList<qint64>())) members.insert(id);
    openChat()->openChat(context, chat->chatId, members, firstUnread);
  } else {
    // `to` has a first element here: chatForDraft gives no chat for a draft of this kind without
    // recipients.
    openChat()->openChannel(context, draft->to.first(), draft->topic, firstUnread);
  }
  return true;
}

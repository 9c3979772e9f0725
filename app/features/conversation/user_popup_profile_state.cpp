/*
 * Loads the user of a popup card and opens a direct chat with that user. Setting an id starts
 * load() in the background, with the earlier user's data, or a placeholder at first, shown until
 * the answer comes. openChat() looks in the messenger's list for a chat of just the two users,
 * then takes a route on narrow windows, or the shell and the registered opener on wide ones.
 */
#include "features/conversation/user_popup_profile_state.h"

#include <QSet>

#include "core/async/spawn.h"
#include "core/dependency_injection/container.h"
#include "features/conversation/open_chat_mixin.h"
#include "domain/users/usecases/users_use_cases.h"
#include "features/app/app_holders.h"
#include "features/messenger/messenger_cubit.h"
#include "navigation/app_router.h"
#include "navigation/app_shell_controller.h"

UserPopupProfileState::UserPopupProfileState(QObject* parent)
    : QObject(parent), user_(UserEntity::fake().toDmUser()) {}

void UserPopupProfileState::setDataUserId(double id) {
  // The property is a double because QML numbers are; whole ids stay exact up to 2^53.
  const qint64 userId = qint64(id);
  if (userId == userId_) return;
  userId_ = userId;
  loading_ = true;
  Q_EMIT userChanged();
  spawn(load(userId), "UserPopupProfile");
}

QCoro::Task<> UserPopupProfileState::load(qint64 userId) {
  QPointer<UserPopupProfileState> self(this);
  try {
    auto& container = Container::instance();
    if (!container.isRegistered<GetUserByIdUseCase>()) throw std::runtime_error("no users");
    auto useCase = container.get<GetUserByIdUseCase>();
    auto loading = useCase->call(userId);
    const UserEntity user = co_await std::move(loading);
    // The wait may outlast this object or its id. If the id went from 7 to 9 meanwhile, the late
    // answer for 7 is dropped and cannot replace the user for 9.
    if (!self || userId != userId_) co_return;
    user_ = user.toDmUser();
  } catch (const std::exception&) {
    // The placeholder stays on show.
  }
  // Checked again because a failure skips the check above, and an outdated failure must not end
  // the loading state of a newer id.
  if (!self || userId != userId_) co_return;
  loading_ = false;
  Q_EMIT userChanged();
}

std::pair<qint64, OrderedIdSet> UserPopupProfileState::directChatWith(const MessengerCubit* messenger, qint64 userId) {
  const qint64 self = messenger && messenger->state().selfUser ? messenger->state().selfUser->userId : -1;
  OrderedIdSet members;
  members.insert(self);
  members.insert(userId);
  // Sets compare without regard to order: for users 3 and 8, a chat of 8 and 3 matches, one of 3,
  // 8 and 12 does not. The user's own id leaves a set of one.
  const QSet<qint64> wanted{self, userId};
  if (messenger) {
    for (const ChatEntity& chat : messenger->state().chats) {
      if (!chat.userIds) continue;
      const QSet<qint64> have(chat.userIds->begin(), chat.userIds->end());
      if (have == wanted) return {chat.chatId, members};
    }
  }
  return {-1, members};
}

void UserPopupProfileState::openChat(QQuickItem* context, double windowWidth) {
  auto* messenger = AppHolders::instance()->get<MessengerCubit>();
  const auto [chatId, members] = directChatWith(messenger, userId_);
  auto& container = Container::instance();
  // A card already closed has no window of its own: the application window's width decides.
  if (windowWidth <= 0) windowWidth = AppRouter::router()->windowWidth();
  if (windowWidth <= 1024) {
    // chatId is -1 here when the two have no chat yet; userId still names the other person.
    AppRouter::router()->pushNamed(QStringLiteral("/chat"), {{QStringLiteral("chatId"), chatId},
                                                              {QStringLiteral("userId"), userId_}});
    return;
  }
  if (container.isRegistered<AppShellController>()) container.get<AppShellController>()->goToBranch(1);
  if (container.isRegistered<OpenChatMixin>()) container.get<OpenChatMixin>()->openChat(context, chatId, members);
}

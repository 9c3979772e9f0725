/*
 * Builds the state object for each create dialog, shows the dialog's QML view over it and waits
 * until it closes. The invokable entry points only spawn the matching coroutine, so QML returns at
 * once. Dependencies come from the container and may be null, which the code here checks before
 * using them. The state objects are children of the view they were opened from, and a create cubit
 * taken for a dialog is closed after that dialog.
 */
#include "features/create_chat/create_chat_dialogs.h"

#include "core/async/spawn.h"
#include "core/dependency_injection/container.h"
#include "features/conversation/open_chat_mixin.h"
#include "core/qml/tavrel_qml.h"
#include "core/utils/dialog_answer.h"
#include "features/app/app_holders.h"
#include "features/create_chat/create_channel_dialog_state.h"
#include "features/create_chat/create_chat_cubit.h"
#include "features/create_chat/create_people_chat_dialog_state.h"
#include "features/create_chat/create_topic_dialog_state.h"
#include "features/direct_messages/direct_messages_cubit.h"
#include "features/messenger/messenger_cubit.h"
#include "features/profile/profile_cubit.h"

#include <QPointer>
#include <QQuickItem>

namespace {

// Gives null for an unregistered type instead of asking the container for it, so callers must
// expect null.
template <class T>
std::shared_ptr<T> fromContainer() {
  Container& container = Container::instance();
  return container.isRegistered<T>() ? container.get<T>() : nullptr;
}

// A new people holder with its load started.
std::shared_ptr<DirectMessagesCubit> loadingPeople() {
  auto cubit = fromContainer<DirectMessagesCubit>();
  // The load is spawned, not awaited, so the dialog can open while the people are still arriving.
  if (cubit) spawn(cubit->getUsers(), "DirectMessagesCubit::getUsers");
  return cubit;
}

QCoro::Task<> showDialog(QQuickItem* context, const QString& path, QObject* state) {
  return showStateDialog(context, tavrelViewUrl(path), state);
}

}  // namespace

// Each link may be missing: the app holders, the profile cubit or its loaded user. Any gap gives
// -1, which the member lists treat as "leave out".
qint64 CreateChatDialogs::ownUserId() {
  AppHolders* holders = AppHolders::instance();
  auto* profile = holders ? holders->get<ProfileCubit>() : nullptr;
  return profile && profile->state().user ? profile->state().user->userId : -1;
}

// Ticked {5, 9} with own id 7 gives {5, 9, 7}; with own id 9 it stays {5, 9}, and with -1 nothing
// is added.
OrderedIdSet CreateChatDialogs::groupMemberIds(const OrderedIdSet& ticked, qint64 selfUserId) {
  OrderedIdSet ids = ticked;
  if (selfUserId >= 0) ids.insert(selfUserId);
  return ids;
}

QCoro::Task<> CreateChatDialogs::openDirectChatDialog(QQuickItem* context) {
  // Checked before anything is created: a view outside a window has no place to show the dialog,
  // and no load is started for it.
  if (!context || !context->window()) co_return;
  // The empty callback makes this a direct-chat dialog. The view is passed twice, as the place to
  // open chats from and as the QObject parent that owns the state.
  auto* state = new CreatePeopleChatDialogState(loadingPeople(), fromContainer<OpenChatMixin>(), ownUserId(), {},
                                                context, context);
  auto showing = showDialog(context, QStringLiteral("features/create_chat/view/CreateDmChatDialog.qml"), state);
  co_await std::move(showing);
}

QCoro::Task<> CreateChatDialogs::openGroupChatDialog(QQuickItem* context, qint64 selfUserId) {
  if (!context || !context->window()) co_return;
  // The callback runs later, from the open dialog, so it holds the view weakly and passes null
  // once the view is gone.
  QPointer<QQuickItem> view(context);
  auto opener = fromContainer<OpenChatMixin>();
  // The callback must close a dialog state that does not exist yet when the lambda is made. Both
  // share this slot, which is filled right after the state is constructed.
  auto dialogState = std::make_shared<QPointer<CreatePeopleChatDialogState>>();
  // The menu's group action: close the dialog, then open the chat.
  auto onCreate = [view, opener, selfUserId, dialogState](const OrderedIdSet& ticked) {
    // The slot tracks the state weakly, so a state that was already deleted is skipped and the
    // chat still opens.
    if (*dialogState) Q_EMIT (*dialogState)->closeRequested();
    if (opener) opener->openChat(view.data(), -1, groupMemberIds(ticked, selfUserId));
  };
  // Two own ids are in play: the profile's goes to the people list, while the caller's selfUserId
  // goes into the new group's members.
  auto* state = new CreatePeopleChatDialogState(loadingPeople(), opener, ownUserId(), onCreate, context, context);
  *dialogState = state;
  auto showing = showDialog(context, QStringLiteral("features/create_chat/view/CreateGroupChatDialog.qml"), state);
  co_await std::move(showing);
}

QCoro::Task<> CreateChatDialogs::openCreateChannelDialog(QQuickItem* context) {
  if (!context || !context->window()) co_return;
  CreateChannelDialogState::Holders holders;
  holders.directMessages = loadingPeople();
  holders.createChat = fromContainer<CreateChatCubit>();
  holders.opener = fromContainer<OpenChatMixin>();
  // Shared with the rest of the app rather than made for this dialog, so it is not closed below.
  if (AppHolders* app = AppHolders::instance()) holders.messenger = app->shared<MessengerCubit>();
  // Copied before holders is moved into the state; the cubit is needed again after the dialog.
  auto createChat = holders.createChat;
  auto* state = new CreateChannelDialogState(std::move(holders), ownUserId(),
                                             create_chat_validation::selectedOrganizationLimits(), context, context);
  auto showing = showDialog(context, QStringLiteral("features/create_chat/view/CreateChannelDialog.qml"), state);
  co_await std::move(showing);
  // Only after the dialog has closed: until then its state still works with this cubit.
  if (createChat) createChat->close();
}

QCoro::Task<> CreateChatDialogs::openCreateTopicDialog(QQuickItem* context, qint64 channelId) {
  if (!context || !context->window()) co_return;
  auto createChat = fromContainer<CreateChatCubit>();
  // Takes only the name limit, as a topic has no description to check.
  auto* state = new CreateTopicDialogState(channelId, createChat, fromContainer<OpenChatMixin>(),
                                           create_chat_validation::selectedOrganizationLimits().maxNameLength,
                                           context, context);
  auto showing = showDialog(context, QStringLiteral("features/create_chat/view/CreateTopicDialog.qml"), state);
  co_await std::move(showing);
  if (createChat) createChat->close();
}

// The coroutine is spawned because an invokable cannot be awaited from here; the text labels the
// task. The other three entry points work the same way.
void CreateChatDialogs::startChat(QQuickItem* context) {
  spawn(openDirectChatDialog(context), "CreateChatDialogs::openDirectChatDialog");
}

void CreateChatDialogs::createChannel(QQuickItem* context) {
  spawn(openCreateChannelDialog(context), "CreateChatDialogs::openCreateChannelDialog");
}

void CreateChatDialogs::createGroupChat(QQuickItem* context, qint64 selfUserId) {
  spawn(openGroupChatDialog(context, selfUserId), "CreateChatDialogs::openGroupChatDialog");
}

void CreateChatDialogs::createTopic(QQuickItem* context, qint64 channelId) {
  spawn(openCreateTopicDialog(context, channelId), "CreateChatDialogs::openCreateTopicDialog");
}

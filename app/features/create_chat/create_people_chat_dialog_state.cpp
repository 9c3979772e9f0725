/*
 * Turns a tap or a "Create" press in the people dialogs into opening a chat or calling the group
 * action. Whether a callback was given decides the mode, and each action ignores calls made in the
 * other mode or after dismissal.
 */
#include "features/create_chat/create_people_chat_dialog_state.h"

#include "features/conversation/open_chat_mixin.h"

// picker_ is built from onCreate_, so onCreate_ must stay declared before picker_ in the class;
// members initialize in declaration order.
CreatePeopleChatDialogState::CreatePeopleChatDialogState(std::shared_ptr<DirectMessagesCubit> cubit,
                                                         std::shared_ptr<OpenChatMixin> opener, qint64 ownUserId,
                                                         OnCreate onCreate, QObject* context, QObject* parent)
    : QObject(parent),
      opener_(std::move(opener)),
      ownUserId_(ownUserId),
      onCreate_(std::move(onCreate)),
      context_(context),
      picker_(std::move(cubit), bool(onCreate_), ownUserId) {}

CreatePeopleChatDialogState::~CreatePeopleChatDialogState() { dismiss(); }

// Runs at most once, though both the view and the destructor may call it.
void CreatePeopleChatDialogState::dismiss() {
  if (dismissed_) return;
  dismissed_ = true;
  picker_.dismiss();
}

OrderedIdSet CreatePeopleChatDialogState::directMemberIds(qint64 tappedUserId, qint64 ownUserId) {
  OrderedIdSet ids{tappedUserId};
  if (ownUserId >= 0) ids.insert(ownUserId);
  return ids;
}

void CreatePeopleChatDialogState::openWith(qint64 userId) {
  if (dismissed_ || group()) return;
  const OrderedIdSet members = directMemberIds(userId, ownUserId_);
  QPointer<QObject> context = context_;
  // Local copies, so the call does not depend on members if opening the chat tears the dialog
  // down.
  auto opener = opener_;
  if (opener) opener->openChat(context.data(), -1, members);
  Q_EMIT closeRequested();
}

void CreatePeopleChatDialogState::create() {
  if (dismissed_ || !group() || picker_.selectedCount() == 0) return;
  const OrderedIdSet ticked = picker_.selectedUserIds();
  // The callback may ask the dialog to close while it runs; the copy keeps the function alive even
  // if this object is destroyed meanwhile.
  auto onCreate = onCreate_;
  onCreate(ticked);
}

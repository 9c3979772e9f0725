#pragma once

#include "features/direct_messages/user_picker_state.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class OpenChatMixin;

// What the new-chat and new-group-chat dialogs do over their people list: a tap
// on a person opens the direct chat with them; "Create" hands the ticked people,
// in ticking order, to the group action.
class CreatePeopleChatDialogState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the create-chat menu")
  Q_PROPERTY(QObject* picker READ picker CONSTANT)
  Q_PROPERTY(bool group READ group CONSTANT)

 public:
  using OnCreate = std::function<void(const OrderedIdSet& tickedUserIds)>;

  // A direct-chat dialog when `onCreate` is empty, else a group-chat dialog.
  // `ownUserId`: the signed-in user, -1 when unknown. `context`: the view chats open from.
  CreatePeopleChatDialogState(std::shared_ptr<DirectMessagesCubit> cubit, std::shared_ptr<OpenChatMixin> opener,
                              qint64 ownUserId, OnCreate onCreate = {}, QObject* context = nullptr,
                              QObject* parent = nullptr);
  ~CreatePeopleChatDialogState() override;

  UserPickerState* picker() { return &picker_; }
  bool group() const { return bool(onCreate_); }

  // The members of a direct chat from a tap: the person, then the own user,
  // without repeats; an unknown own user (-1) is left out.
  static OrderedIdSet directMemberIds(qint64 tappedUserId, qint64 ownUserId);

  // Direct-chat dialog: opens the chat with this person and closes.
  Q_INVOKABLE void openWith(qint64 userId);
  // Group-chat dialog: hands the ticked people on (at least one).
  Q_INVOKABLE void create();
  Q_INVOKABLE void dismiss();

 Q_SIGNALS:
  void closeRequested();

 private:
  std::shared_ptr<OpenChatMixin> opener_;
  qint64 ownUserId_ = -1;
  OnCreate onCreate_;
  QPointer<QObject> context_;
  bool dismissed_ = false;
  UserPickerState picker_;
};

#pragma once

#include "features/create_chat/create_chat_validation.h"
#include "features/direct_messages/user_picker_state.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class CreateChatCubit;
class MessengerCubit;
class OpenChatMixin;

// What the create-channel dialog shows and does: the name and description with
// their checks, the two choices, the people to subscribe, and the creation,
// after which the channel joins the chat list and opens.
class CreateChannelDialogState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the create-chat menu")
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
  Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
  Q_PROPERTY(bool announce READ announce WRITE setAnnounce NOTIFY choicesChanged)
  Q_PROPERTY(bool inviteOnly READ inviteOnly WRITE setInviteOnly NOTIFY choicesChanged)
  Q_PROPERTY(QString nameErrorText READ nameErrorText NOTIFY errorsChanged)
  Q_PROPERTY(QString descriptionErrorText READ descriptionErrorText NOTIFY errorsChanged)
  Q_PROPERTY(QString createErrorText READ createErrorText NOTIFY errorsChanged)
  Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY errorsChanged)
  Q_PROPERTY(bool isPending READ isPending NOTIFY errorsChanged)
  Q_PROPERTY(QObject* picker READ picker CONSTANT)

 public:
  struct Holders {
    std::shared_ptr<DirectMessagesCubit> directMessages;
    std::shared_ptr<CreateChatCubit> createChat;
    std::shared_ptr<MessengerCubit> messenger;
    std::shared_ptr<OpenChatMixin> opener;
  };

  // `ownUserId`: the signed-in user, -1 when unknown. `context`: the view the channel opens from.
  CreateChannelDialogState(Holders holders, qint64 ownUserId, create_chat_validation::Limits limits,
                           QObject* context = nullptr, QObject* parent = nullptr);
  ~CreateChannelDialogState() override;

  QString name() const { return name_; }
  void setName(const QString& name);
  QString description() const { return description_; }
  void setDescription(const QString& description);
  bool announce() const { return announce_; }
  void setAnnounce(bool announce);
  bool inviteOnly() const { return inviteOnly_; }
  void setInviteOnly(bool inviteOnly);

  // The name field's message: the taken-name refusal, else the name's own check.
  QString nameErrorText() const;
  QString descriptionErrorText() const { return descriptionError_.value_or(QString()); }
  // A refusal other than a taken name.
  QString createErrorText() const;
  bool canSubmit() const;
  bool isPending() const;
  UserPickerState* picker() { return &picker_; }
  const create_chat_validation::Limits& limits() const { return limits_; }

  // Checks the fields, creates the channel, adds it to the chat list, closes and opens it.
  Q_INVOKABLE void submit();
  QCoro::Task<> submitChannel();
  Q_INVOKABLE void dismiss();

 Q_SIGNALS:
  void nameChanged();
  void descriptionChanged();
  void choicesChanged();
  void errorsChanged();
  void closeRequested();

 private:
  Holders holders_;
  qint64 ownUserId_ = -1;
  create_chat_validation::Limits limits_;
  QPointer<QObject> context_;
  QString name_;
  QString description_;
  bool announce_ = false;
  bool inviteOnly_ = false;
  std::optional<QString> nameError_;
  std::optional<QString> descriptionError_;
  bool dismissed_ = false;
  bool running_ = false;
  UserPickerState picker_;
};

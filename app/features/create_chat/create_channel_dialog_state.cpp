/*
 * Holds the fields of a channel to be created, checks them as they change and runs the creation.
 * submit() starts submitChannel(), which checks again, has the channel created, adds it to the
 * messenger, asks the view to close and then opens the channel. After each wait it goes on only if
 * this object still exists and was not dismissed. Refusals are read from the create-chat holder,
 * whose state changes are passed on as errorsChanged.
 */
#include "features/create_chat/create_channel_dialog_state.h"

#include "core/async/spawn.h"
#include "features/conversation/open_chat_mixin.h"
#include "features/create_chat/create_chat_cubit.h"
#include "features/direct_messages/direct_messages_cubit.h"
#include "features/messenger/messenger_cubit.h"
#include "i18n/locale_settings.h"

using namespace create_chat_validation;

namespace {

QString enterChannelName() { return LocaleSettings::instance().translations().channel.createDialog.enterName; }

}  // namespace

// picker_ is built from the member holders_, as the parameter has been moved from by then. This
// relies on holders_ being declared before picker_.
CreateChannelDialogState::CreateChannelDialogState(Holders holders, qint64 ownUserId, Limits limits, QObject* context,
                                                   QObject* parent)
    : QObject(parent),
      holders_(std::move(holders)),
      ownUserId_(ownUserId),
      limits_(limits),
      context_(context),
      picker_(holders_.directMessages, true, ownUserId) {
  if (holders_.createChat) {
    connect(holders_.createChat.get(), &CubitBase::stateChanged, this, &CreateChannelDialogState::errorsChanged);
  }
}

CreateChannelDialogState::~CreateChannelDialogState() { dismiss(); }

// Runs once, though the destructor calls it too. A creation under way is not cancelled:
// submitChannel() sees the flag after its wait and opens nothing.
void CreateChannelDialogState::dismiss() {
  if (dismissed_) return;
  dismissed_ = true;
  picker_.dismiss();
  if (holders_.createChat) disconnect(holders_.createChat.get(), nullptr, this, nullptr);
}

void CreateChannelDialogState::setName(const QString& name) {
  if (name == name_) return;
  name_ = name;
  nameError_ = validateName(name_, limits_.maxNameLength, enterChannelName());
  Q_EMIT nameChanged();
  Q_EMIT errorsChanged();
}

void CreateChannelDialogState::setDescription(const QString& description) {
  if (description == description_) return;
  description_ = description;
  descriptionError_ = validateDescription(description_, limits_.maxDescriptionLength);
  Q_EMIT descriptionChanged();
  Q_EMIT errorsChanged();
}

void CreateChannelDialogState::setAnnounce(bool announce) {
  if (announce == announce_) return;
  announce_ = announce;
  Q_EMIT choicesChanged();
}

void CreateChannelDialogState::setInviteOnly(bool inviteOnly) {
  if (inviteOnly == inviteOnly_) return;
  inviteOnly_ = inviteOnly;
  Q_EMIT choicesChanged();
}

QString CreateChannelDialogState::nameErrorText() const {
  if (holders_.createChat && holders_.createChat->isAlreadyExistError()) {
    return LocaleSettings::instance().translations().channel.createDialog.alreadyExists;
  }
  return nameError_.value_or(QString());
}

QString CreateChannelDialogState::createErrorText() const {
  return holders_.createChat ? holders_.createChat->errorMessage() : QString();
}

bool CreateChannelDialogState::canSubmit() const {
  // Checks the text itself, not the stored errors, which stay unset until a field is edited or
  // submitted. A new dialog can thus be unready without showing a message.
  return !validateName(name_, limits_.maxNameLength, enterChannelName()) &&
         !validateDescription(description_, limits_.maxDescriptionLength);
}

bool CreateChannelDialogState::isPending() const { return holders_.createChat && holders_.createChat->isPending(); }

void CreateChannelDialogState::submit() { spawn(submitChannel(), "CreateChannelDialogState::submitChannel"); }

QCoro::Task<> CreateChannelDialogState::submitChannel() {
  if (dismissed_ || running_ || !holders_.createChat) co_return;
  nameError_ = validateName(name_, limits_.maxNameLength, enterChannelName());
  descriptionError_ = validateDescription(description_, limits_.maxDescriptionLength);
  Q_EMIT errorsChanged();
  if (nameError_ || descriptionError_) co_return;

  QList<qint64> subscribers = picker_.selectedUserIds().toList();
  // An unknown own user (-1) is never sent.
  if (ownUserId_ >= 0) subscribers.append(ownUserId_);
  const QString description = description_.trimmed();
  std::optional<QString> sentDescription;
  // A description of spaces alone is sent as none.
  if (!description.isEmpty()) sentDescription = description;

  // Set before the wait, so a second submit() meanwhile returns at once and creates no second
  // channel.
  running_ = true;
  QPointer<CreateChannelDialogState> self(this);
  // The copy keeps the holders alive through the waits even if the dialog is deleted.
  Holders holders = holders_;
  auto creating = holders.createChat->createChannel(announce_, sentDescription, inviteOnly_, name_.trimmed(),
                                                    subscribers);
  const std::optional<qint64> channelId = co_await std::move(creating);
  if (!self) co_return;
  // Cleared before the result is looked at, so that a refused creation can be tried again.
  self->running_ = false;
  if (!channelId || self->dismissed_) co_return;
  if (holders.messenger) {
    // Must come before opening: AppOpenChat looks the channel up in the messenger's chat list and
    // opens nothing when it is not there.
    auto adding = holders.messenger->addChannelById(*channelId);
    co_await std::move(adding);
  }
  if (!self || self->dismissed_) co_return;
  // Taken before the signal, because closing may delete this object. After it, only local
  // variables are used.
  QPointer<QObject> context = self->context_;
  Q_EMIT self->closeRequested();
  if (holders.opener) holders.opener->openChannel(context.data(), *channelId);
}

/*
 * Holds the topic name, checks it on each edit and again on submit, and opens the channel on that
 * topic. The error shown is stored apart from the check itself, so an untouched empty field shows
 * none. The create cubit contributes only its pending flag.
 */
#include "features/create_chat/create_topic_dialog_state.h"

#include "features/conversation/open_chat_mixin.h"
#include "features/create_chat/create_chat_cubit.h"
#include "features/create_chat/create_chat_validation.h"
#include "i18n/locale_settings.h"

CreateTopicDialogState::CreateTopicDialogState(std::optional<qint64> channelId,
                                               std::shared_ptr<CreateChatCubit> createChat,
                                               std::shared_ptr<OpenChatMixin> opener, qint64 maxNameLength,
                                               QObject* context, QObject* parent)
    : QObject(parent),
      channelId_(channelId),
      createChat_(std::move(createChat)),
      opener_(std::move(opener)),
      maxNameLength_(maxNameLength),
      context_(context) {
  // Any state change of the cubit is passed on as pendingChanged; isPending then reads the cubit
  // afresh.
  if (createChat_) {
    connect(createChat_.get(), &CubitBase::stateChanged, this, &CreateTopicDialogState::pendingChanged);
  }
}

CreateTopicDialogState::~CreateTopicDialogState() { dismiss(); }

void CreateTopicDialogState::dismiss() {
  if (dismissed_) return;
  dismissed_ = true;
  // Cuts every connection from the cubit to this object, so a cubit that lives longer no longer
  // signals a dismissed dialog.
  if (createChat_) disconnect(createChat_.get(), nullptr, this, nullptr);
}

bool CreateTopicDialogState::isPending() const { return createChat_ && createChat_->isPending(); }

std::optional<QString> CreateTopicDialogState::validate() const {
  return create_chat_validation::validateName(name_, maxNameLength_,
                                              LocaleSettings::instance().translations().topic.enterName);
}

// Emits only on a real change, so typing on within the same error does not notify the view again.
void CreateTopicDialogState::showError(std::optional<QString> error) {
  if (error == shownError_) return;
  shownError_ = std::move(error);
  Q_EMIT errorChanged();
}

void CreateTopicDialogState::setName(const QString& name) {
  if (name == name_) return;
  name_ = name;
  Q_EMIT nameChanged();
  showError(validate());
}

void CreateTopicDialogState::submit() {
  if (dismissed_) return;
  // Needed although setName checks too: a name that was never edited has not been checked yet.
  showError(validate());
  if (shownError_ || !channelId_) return;
  // Everything needed is copied before closeRequested, whose listeners may destroy this object;
  // the code after the signal touches locals only.
  const qint64 channelId = *channelId_;
  const QString topic = name_;
  QPointer<QObject> context = context_;
  auto opener = opener_;
  Q_EMIT closeRequested();
  if (opener) opener->openChannel(context.data(), channelId, topic);
}

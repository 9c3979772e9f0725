/*
 * Drives one chat page: setUp takes the inputs the view has set, finds a cubit and opens the
 * conversation in it. Title, subtitle and avatar are not stored but worked out from the cubit's
 * state at each read, and titleChanged tells the views to read again. Changing an input does not
 * by itself reload an open conversation; reopen reads the user ids afresh.
 */
#include "features/chat/chat_view_state.h"

#include "core/async/spawn.h"
#include "core/dependency_injection/container.h"
#include "core/utils/utils.h"
#include "features/app/app_holders.h"
#include "features/conversation/chat_widget_mixin.h"
#include "features/chat/chat_cubit.h"
#include "features/messages/messages_select_cubit.h"
#include "features/messenger/messenger_cubit.h"
#include "i18n/locale_settings.h"

namespace {

std::optional<qint64> optionalId(const QVariant& value) {
  // An undefined or null value from QML means no id, which must not be confused with id 0.
  if (!value.isValid() || value.isNull()) return std::nullopt;
  bool ok = false;
  const qint64 id = value.toLongLong(&ok);
  return ok ? std::optional<qint64>(id) : std::nullopt;
}

}  // namespace

ChatViewState::ChatViewState(QObject* parent) : ConversationViewState(parent) {
  // The subtitle is translated when read, so after a language change the signal alone is enough.
  connect(&LocaleSettings::instance(), &LocaleSettings::localeChanged, this, &ChatViewState::titleChanged);
}

void ChatViewState::setChatId(const QVariant& v) {
  chatId_ = v;
  Q_EMIT inputsChanged();
}
void ChatViewState::setUserIds(const QVariantList& v) {
  userIds_ = v;
  Q_EMIT inputsChanged();
}
void ChatViewState::setMessageId(const QVariant& v) {
  messageId_ = v;
  Q_EMIT inputsChanged();
}
void ChatViewState::setFocusedMessageId(const QVariant& v) {
  focusedMessageId_ = v;
  Q_EMIT inputsChanged();
}

void ChatViewState::setCubit(ChatCubit* cubit) {
  if (cubit_ == cubit) return;
  cubit_ = cubit;
  Q_EMIT setUpDone();
}

void ChatViewState::setUp() {
  // The flag is set before anything else, because setCubit signals during the setup and a slot
  // calling back here must not open the conversation twice.
  if (setUp_) return;
  setUp_ = true;
  readHolders();
  // The page's holder is the application's; without one the page makes its own.
  if (!cubit_ && Container::instance().isRegistered<ChatCubit>()) {
    // own_ keeps the page's private cubit alive and marks it as the one to close in the
    // destructor.
    own_ = Container::instance().get<ChatCubit>();
    setCubit(own_.get());
  }
  if (cubit_) {
    watch(cubit_);
    // Connected before getInitialData, which emits its reset state before its first wait.
    connect(cubit_, &ChatCubit::usersChanged, this, &ChatViewState::titleChanged);
    connect(cubit_, &ChatCubit::typingChanged, this, &ChatViewState::titleChanged);
    connect(cubit_, &CubitBase::stateChanged, this, &ChatViewState::titleChanged);
    QList<qint64> ids;
    for (const QVariant& id : userIds_) ids.append(id.toLongLong());
    // A focused message wins over messageId: 40 and 12 open around 40. With neither, the newest
    // page is loaded.
    const std::optional<qint64> anchor = optionalId(focusedMessageId_) ? optionalId(focusedMessageId_)
                                                                        : optionalId(messageId_);
    track(cubit_->getInitialData(anchor, myUserId_, ids));
  }
  // The forward list stays: messages chosen in the forward dialog wait here.
  if (selectCubit_) selectCubit_->conversationOpened();
  if (composer_) composer_->setChatTarget(userIds_, myUserId_);
  startComposer(focusedMessageId_);
  Q_EMIT setUpDone();
  Q_EMIT titleChanged();
}

int ChatViewState::holderMessageCount() const { return cubit_ ? int(cubit_->state().messages.size()) : 0; }
bool ChatViewState::holderHasError() const { return cubit_ && cubit_->state().messagesError.has_value(); }

void ChatViewState::onResumed() {
  if (cubit_) spawn(cubit_->getUnreadMessages(), "ChatViewState::onResumed");
}

void ChatViewState::reopen() {
  // Before setUp there is no conversation to renew. The empty anchor below leads to the newest
  // page, not back to the first message.
  if (!setUp_ || !cubit_) return;
  QList<qint64> ids;
  for (const QVariant& id : userIds_) ids.append(id.toLongLong());
  track(cubit_->getInitialData(std::nullopt, myUserId_, ids));
}

ChatViewState::TitleKind ChatViewState::titleKind() const {
  if (!cubit_) return Loading;
  const ChatState& s = cubit_->state();
  // getInitialData clears both fields, then fills one of them. Until then, or when the lookup
  // failed, the kind stays Loading.
  if (s.userEntity) return Direct;
  if (s.groupUsers) return Group;
  return Loading;
}

QString ChatViewState::titleName() const {
  if (!cubit_) return {};
  const ChatState& s = cubit_->state();
  if (s.userEntity) return s.userEntity->fullName;
  if (s.groupUsers) {
    QStringList names;
    for (const DmUserEntity& u : *s.groupUsers) names.append(u.fullName);
    return names.join(QStringLiteral(", "));
  }
  return {};
}

QString ChatViewState::titleSubtitle() const {
  if (!cubit_) return {};
  const ChatState& s = cubit_->state();
  const Translations& tr = LocaleSettings::instance().translations();
  // The count includes the own user, whom getInitialData adds: {3, 5} with own id 7 counts as 3 if
  // all are found.
  if (s.groupUsers && !s.userEntity) return tr.group.membersCount(qint64(s.groupUsers->size()));
  if (!s.userEntity) return {};
  const DmUserEntity& user = *s.userEntity;
  QString line;
  // The checks run from weakest to strongest and later ones overwrite the line: presence, then
  // blank for the own user, then the bot label, then typing. A typing bot thus shows as typing.
  if (user.presenceStatus == PresenceStatus::active) {
    line = tr.online;
  } else if (user.presenceTimestamp > 0) {
    // A clock set from outside replaces the current time. The timestamp is in seconds, and 0
    // leaves the line empty.
    const QDateTime now = clock_ ? clock_() : QDateTime::currentDateTime();
    const QDateTime seen = QDateTime::fromSecsSinceEpoch(user.presenceTimestamp).toLocalTime();
    line = isJustNow(seen, now) ? tr.wasOnlineJustNow : tr.wasOnlineAgo(timeAgoText(tr, seen, now));
  }
  if (user.userId == myUserId_) line.clear();
  if (user.isBot) line = tr.bot;
  if (s.typingId && *s.typingId == user.userId) line = tr.chat.typing;
  return line;
}

QString ChatViewState::avatarUrl() const {
  if (!cubit_ || !cubit_->state().userEntity) return {};
  return cubit_->state().userEntity->avatarUrl.value_or(QString());
}

void ChatViewState::readAll() {
  const auto id = optionalId(chatId_);
  // A chat id that is absent or no number, or a missing messenger, makes this a no-op.
  if (!id || !messenger_) return;
  spawn(messenger_->readAllMessages(*id), "ChatViewState::readAll");
}

void ChatViewState::addToFolder() {
  if (const auto id = optionalId(chatId_)) Q_EMIT addToFolderRequested(*id);
}

ChatViewState::~ChatViewState() {
  // Only the page's own cubit is closed; one shared by the application goes on serving other
  // pages.
  if (own_) own_->close();
}

ChatCubitMixin* ChatViewState::mixin() const { return cubit_.data(); }

/*
 * Turns the chat cubit's state into the values a direct-chat panel shows. Each state or language
 * change runs rebuild, which recomputes user, presence line and group flag from nothing and then
 * emits changed, so no value of an earlier chat is left over.
 */
#include "features/info/private_info_model.h"

#include "core/utils/utils.h"
#include "features/app/app_holders.h"
#include "features/chat/chat_cubit.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"

std::optional<QString> privateInfoPresenceLine(const Translations& tr, const DmUserEntity& user, qint64 myUserId,
                                               const QDateTime& now) {
  if (user.isBot) return tr.bot;
  // Tested before the time, so one's own line reads online even with no presence time known.
  if (user.userId == myUserId) return tr.online;
  if (user.presenceTimestamp <= 0) return std::nullopt;
  const QDateTime lastSeen = QDateTime::fromSecsSinceEpoch(user.presenceTimestamp).toLocalTime();
  if (isJustNow(lastSeen, now)) return tr.wasOnlineJustNow;
  return tr.wasOnlineAgo(timeAgoText(tr, lastSeen, now));
}

PrivateInfoModel::PrivateInfoModel(QObject* parent) : QObject(parent) {
  connect(&LocaleSettings::instance(), &LocaleSettings::localeChanged, this, &PrivateInfoModel::rebuild);
}

void PrivateInfoModel::componentComplete() {
  // A cubit set before completion is kept.
  if (!cubit_) attach(qobject_cast<ChatCubit*>(AppHolders::instance()->chatCubit()));
}

QObject* PrivateInfoModel::chatCubitObject() const { return cubit_.data(); }

void PrivateInfoModel::setChatCubitObject(QObject* cubit) { attach(qobject_cast<ChatCubit*>(cubit)); }

void PrivateInfoModel::attach(ChatCubit* cubit) {
  // Null goes on even when cubit_ is already null: a destroyed cubit empties the QPointer by
  // itself, and the rebuild then clears what was shown.
  if (cubit_ == cubit && cubit) return;
  disconnect(subscription_);
  cubit_ = cubit;
  if (cubit_) subscription_ = connect(cubit_, &CubitBase::stateChanged, this, &PrivateInfoModel::rebuild);
  rebuild();
}

void PrivateInfoModel::rebuild() {
  user_.reset();
  presence_.reset();
  isGroup_ = false;
  if (cubit_) {
    const ChatState& state = cubit_->state();
    const qint64 me = state.myUserId.value_or(-1);
    int others = 0;
    if (state.memberIds) {
      // Adds 1 for each id that is not one's own: with own id 5, members 5 and 7 give 1, a direct
      // chat, while 5, 7 and 9 give 2, a group.
      for (qint64 id : *state.memberIds) others += id != me;
    }
    // The partner of the chat before stays in the state of a group chat: not shown.
    isGroup_ = others > 1 || (state.groupUsers && !state.groupUsers->isEmpty());
    if (!isGroup_ && state.userEntity) {
      user_ = *state.userEntity;
      const QDateTime now = clock_ ? clock_() : QDateTime::currentDateTime();
      presence_ = privateInfoPresenceLine(LocaleSettings::instance().translations(), *user_, me, now);
    }
  }
  Q_EMIT changed();
}

/*
 * Gives a view the details of one user, kept in user_. The user is set directly, found among the
 * cubit's loaded members, or fetched through the registered use cases, with the presence asked for
 * separately. A server lookup and setMember each advance generation_, and a resumed lookup stops
 * when its number is no longer current. Once a user is there, changes in the members list touch
 * only the presence. All properties share the one changed signal.
 */
#include "features/info/member_details_model.h"

#include "core/async/spawn.h"
#include "core/dependency_injection/container.h"
#include "core/utils/utils.h"
#include "core/widgets/snack_bars.h"
#include "domain/users/usecases/users_use_cases.h"
#include "features/channel_info/channel_members_info_cubit.h"
#include "i18n/locale_settings.h"

#include <QDebug>

// Lets a QVariant carry the entity, which member() and setMember() depend on.
Q_DECLARE_METATYPE(DmUserEntity)

QString memberPresenceText(const Translations& tr, const DmUserEntity& user, const QDateTime& now) {
  // Without any presence the time alone would read as decades ago.
  if (!user.isBot && user.presenceStatus != PresenceStatus::active && user.presenceTimestamp <= 0) return {};
  return getPresenceText(tr, user, now);
}

MemberDetailsModel::MemberDetailsModel(QObject* parent) : QObject(parent) {
  // The presence text is built on each read, so announcing a change is enough to show it in the
  // new language.
  connect(&LocaleSettings::instance(), &LocaleSettings::localeChanged, this, &MemberDetailsModel::changed);
}

void MemberDetailsModel::componentComplete() {
  // From here on setUserId starts lookups itself; an id set earlier is served by the one queued
  // retry below.
  complete_ = true;
  // After the view has set what it knows of the member's list.
  if (!user_) QMetaObject::invokeMethod(this, &MemberDetailsModel::retry, Qt::QueuedConnection);
}

QVariant MemberDetailsModel::member() const { return user_ ? QVariant::fromValue(*user_) : QVariant(); }

void MemberDetailsModel::setMember(const QVariant& member) {
  // A variant of another type, a null one included, is ignored and the present user stays.
  if (member.typeId() != qMetaTypeId<DmUserEntity>()) return;
  user_ = member.value<DmUserEntity>();
  userId_ = user_->userId;
  // A lookup still waiting for the server now drops its answer instead of overwriting the given
  // member. It will not reset the loading flag either, so that is done here.
  ++generation_;
  isLoading_ = false;
  errorText_.clear();
  Q_EMIT changed();
}

void MemberDetailsModel::setUserId(qint64 id) {
  if (userId_ == id) return;
  userId_ = id;
  // The details of one user must not stay visible under the id of another.
  if (user_ && user_->userId != id) user_.reset();
  Q_EMIT changed();
  if (complete_ && !user_) retry();
}

void MemberDetailsModel::setMembersCubit(ChannelMembersInfoCubit* cubit) {
  if (members_ == cubit) return;
  disconnect(membersSubscription_);
  members_ = cubit;
  if (members_) membersSubscription_ = connect(members_, &CubitBase::stateChanged, this, &MemberDetailsModel::followMembers);
  Q_EMIT changed();
}

void MemberDetailsModel::followMembers() {
  // Copies presence only, for the user already shown. A member no longer in the list keeps the
  // last known presence, and an unchanged one emits nothing.
  if (!user_ || !members_) return;
  for (const DmUserEntity& member : members_->loadedUsers()) {
    if (member.userId != user_->userId) continue;
    if (member.presenceStatus == user_->presenceStatus && member.presenceTimestamp == user_->presenceTimestamp) return;
    user_->presenceStatus = member.presenceStatus;
    user_->presenceTimestamp = member.presenceTimestamp;
    Q_EMIT changed();
    return;
  }
}

QString MemberDetailsModel::presenceText() const {
  return user_ ? memberPresenceText(LocaleSettings::instance().translations(), *user_) : QString();
}

void MemberDetailsModel::retry() {
  // The default id -1 means that none was given yet.
  if (user_ || userId_ < 0) return;
  spawn(lookUp(), "MemberDetailsModel::lookUp");
}

QCoro::Task<> MemberDetailsModel::lookUp() {
  if (members_) {
    for (const DmUserEntity& member : members_->loadedUsers()) {
      if (member.userId != userId_) continue;
      user_ = member;
      Q_EMIT changed();
      co_return;
    }
  }
  Container& container = Container::instance();
  if (!container.isRegistered<GetUserByIdUseCase>()) co_return;
  auto byId = container.get<GetUserByIdUseCase>();
  auto presence = container.isRegistered<GetUserPresenceUseCase>() ? container.get<GetUserPresenceUseCase>() : nullptr;
  const quint64 generation = ++generation_;
  // The id is copied because userId_ may change, or the model may be destroyed, while the lookup
  // waits.
  const qint64 id = userId_;
  QPointer<MemberDetailsModel> self(this);
  isLoading_ = true;
  errorText_.clear();
  Q_EMIT changed();
  try {
    auto task = byId->call(id);
    const UserEntity user = co_await std::move(task);
    // The pointer is tested first: after a wait the model may be gone, and then generation_ cannot
    // be read.
    if (!self || self->generation_ != generation) co_return;
    DmUserEntity dm = user.toDmUser();
    if (presence && !user.isBot) {
      try {
        auto presenceTask = presence->call(id);
        const UserPresenceResponseEntity answer = co_await std::move(presenceTask);
        if (!self || self->generation_ != generation) co_return;
        if (answer.presence.aggregated) {
          dm.presenceStatus = answer.presence.aggregated->status;
          dm.presenceTimestamp = answer.presence.aggregated->timestamp;
        }
      } catch (const std::exception& e) {
        // The details stand without a presence.
        qDebug() << "member presence failed:" << e.what();
        if (!self || self->generation_ != generation) co_return;
      }
    }
    // Stored only after the presence attempt, so the view gets details and presence in one change.
    self->user_ = std::move(dm);
    self->isLoading_ = false;
    Q_EMIT self->changed();
  } catch (const std::exception& e) {
    qDebug() << "member lookup failed:" << e.what();
    if (!self || self->generation_ != generation) co_return;
    self->isLoading_ = false;
    self->errorText_ = errorSnackBarText(std::current_exception());
    Q_EMIT self->changed();
  }
}

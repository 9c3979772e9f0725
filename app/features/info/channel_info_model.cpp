/*
 * Feeds the channel info views from three cubits: the open channel, the info panel and the members
 * holder. Channel states run through `onChannelState`, which decides whether the members must be
 * loaded; `load` records what it asked for, and later states are compared with that record. States
 * of the members holder only emit `changed`, so an answer never starts another load. Until
 * `componentComplete` the setters store their values and nothing loads.
 */
#include "features/info/channel_info_model.h"

#include "core/async/spawn.h"
#include "core/dependency_injection/container.h"
#include "features/app/app_holders.h"
#include "features/channel_chat/channel_chat_cubit.h"
#include "features/channel_info/add_subscriber_dialog_state.h"
#include "features/channel_info/channel_members_info_cubit.h"
#include "features/info/member_details_model.h"
#include "features/info_panel/info_panel_cubit.h"
#include "i18n/locale_settings.h"
#include "navigation/app_router.h"

// Lets `memberAt` put the entity into a QVariant, so it must stand before that use.
Q_DECLARE_METATYPE(DmUserEntity)

#include <QQmlEngine>
#include <QQuickItem>

#include <algorithm>

ChannelMembersScope::ChannelMembersScope(QObject* parent) : QObject(parent) {}

ChannelMembersScope::~ChannelMembersScope() {
  if (cubit_) cubit_->close();
}

// Created at the first read. While the container has no registration the result is null, and the
// next call tries again.
ChannelMembersInfoCubit* ChannelMembersScope::cubit() {
  if (!cubit_ && Container::instance().isRegistered<ChannelMembersInfoCubit>()) {
    cubit_ = Container::instance().get<ChannelMembersInfoCubit>();
    // The shared pointer owns the cubit, so the QML engine must not delete it.
    QQmlEngine::setObjectOwnership(cubit_.get(), QQmlEngine::CppOwnership);
  }
  return cubit_.get();
}

ChannelInfoModel::ChannelInfoModel(QObject* parent) : QObject(parent) {}

ChannelInfoModel::~ChannelInfoModel() = default;

// QML calls this once the properties written in the component are set, so the application's cubits
// fill in only what was left out. `complete_` is set first because `attachChannel` and
// `onChannelState` do no loading without it.
void ChannelInfoModel::componentComplete() {
  complete_ = true;
  if (!panel_) panel_ = qobject_cast<InfoPanelCubit*>(AppHolders::instance()->infoPanelCubit());
  if (!channel_) {
    attachChannel(qobject_cast<ChannelChatCubit*>(AppHolders::instance()->channelChatCubit()));
  } else {
    onChannelState();
  }
}

QObject* ChannelInfoModel::channelChatCubitObject() const { return channel_.data(); }

void ChannelInfoModel::setChannelChatCubitObject(QObject* cubit) {
  attachChannel(qobject_cast<ChannelChatCubit*>(cubit));
}

QObject* ChannelInfoModel::infoPanelCubitObject() const { return panel_.data(); }

// The panel isn't subscribed to: its status is read only when `onChannelState` runs for another
// reason.
void ChannelInfoModel::setInfoPanelCubitObject(QObject* cubit) {
  panel_ = qobject_cast<InfoPanelCubit*>(cubit);
  Q_EMIT changed();
}

void ChannelInfoModel::setMembersCubit(ChannelMembersInfoCubit* cubit) {
  if (members_ == cubit) return;
  disconnect(membersSubscription_);
  members_ = cubit;
  if (members_) membersSubscription_ = connect(members_, &CubitBase::stateChanged, this, &ChannelInfoModel::changed);
  Q_EMIT changed();
  if (complete_) onChannelState();
}

void ChannelInfoModel::setFollowsChannel(bool follows) {
  if (followsChannel_ == follows) return;
  followsChannel_ = follows;
  Q_EMIT changed();
}

void ChannelInfoModel::setTopicTitle(bool topic) {
  if (topicTitle_ == topic) return;
  topicTitle_ = topic;
  Q_EMIT changed();
}

void ChannelInfoModel::attachChannel(ChannelChatCubit* cubit) {
  // Null isn't cut short even if there was no channel before, so that `componentComplete` still
  // reaches `onChannelState` and the views are notified.
  if (channel_ == cubit && cubit) return;
  disconnect(channelSubscription_);
  channel_ = cubit;
  if (channel_) {
    channelSubscription_ = connect(channel_, &CubitBase::stateChanged, this, &ChannelInfoModel::onChannelState);
  }
  if (complete_) onChannelState();
}

std::optional<qint64> ChannelInfoModel::currentChannelId() const {
  if (!channel_ || !channel_->state().channel) return std::nullopt;
  return channel_->state().channel->streamId;
}

QString ChannelInfoModel::title() const {
  if (!channel_) return {};
  const ChannelChatState& s = channel_->state();
  if (topicTitle_ && s.topic) return s.topic->topicName;
  return s.channel ? s.channel->name : QString();
}

int ChannelInfoModel::memberCount() const { return channel_ ? int(channel_->state().channelMembers.size()) : 0; }

// The holder may still have the list of the previous channel: after a load for channel 5,
// switching to 7 makes this false until 7 has been requested and loaded. `requested_` is tested
// too because two unset channel ids would compare equal.
bool ChannelInfoModel::membersReady() const {
  return members_ && members_->isLoaded() && requested_ && requestedChannel_ == currentChannelId();
}

bool ChannelInfoModel::membersFailed() const {
  return members_ && members_->isFailed() && requested_ && requestedChannel_ == currentChannelId();
}

QString ChannelInfoModel::membersError() const { return membersFailed() ? members_->errorText() : QString(); }

void ChannelInfoModel::onChannelState() {
  if (!complete_) return;
  if (channel_ && members_) {
    const ChannelChatState& s = channel_->state();
    // An empty set is taken as members that haven't arrived yet, so nothing is requested for it.
    if (!s.channelMembers.isEmpty()) {
      if (!requested_) {
        // The first load: when the view is made, or when the members first arrive.
        load();
      } else if (followsChannel_ && panel_ && panel_->status() == InfoPanelStatus::channelInfo) {
        // Another channel, or other members; a new order of the same members is no reason.
        QList<qint64> ids = s.channelMembers.toList();
        // Sorted like `requestedMembers_`, so that 3,1,2 after 1,2,3 compares equal and causes no
        // load.
        std::sort(ids.begin(), ids.end());
        if (currentChannelId() != requestedChannel_ || ids != requestedMembers_) load();
      }
    }
  }
  // Emitted whether or not a load started, since the title and member count come straight from the
  // channel state.
  Q_EMIT changed();
}

// Callers must have checked `channel_` and `members_`. The request is recorded before it starts,
// so that states arriving meanwhile are judged against it and the same members aren't requested
// twice.
void ChannelInfoModel::load() {
  const ChannelChatState& s = channel_->state();
  requested_ = true;
  requestedChannel_ = currentChannelId();
  requestedMembers_ = s.channelMembers.toList();
  std::sort(requestedMembers_.begin(), requestedMembers_.end());
  // The members holder keeps only the answer of its latest load.
  spawn(members_->getUsers(s.channelMembers), "ChannelInfoModel::load");
}

// Asks again even for the same channel and members, which `onChannelState` would skip.
void ChannelInfoModel::retry() {
  if (channel_ && members_ && !channel_->state().channelMembers.isEmpty()) load();
}

QVariant ChannelInfoModel::memberAt(qint64 userId) const {
  if (!members_) return {};
  for (const DmUserEntity& user : members_->loadedUsers()) {
    if (user.userId == userId) return QVariant::fromValue(user);
  }
  return {};
}

// For user 42 this appends "/member/42" to the current location. The entity goes along with the
// route, or an empty value when that member isn't loaded.
void ChannelInfoModel::openMemberDetails(qint64 userId) {
  AppRouter* router = AppRouter::router();
  router->push(router->location() + QStringLiteral("/member/") + QString::number(userId), memberAt(userId));
}

QString ChannelInfoModel::presenceText(bool isBot, const QString& presence, qint64 presenceTimestamp) const {
  DmUserEntity user;
  user.isBot = isBot;
  // A presence string that the table doesn't know counts as idle.
  user.presenceStatus = presenceStatusTable().tryFromWire(presence).value_or(PresenceStatus::idle);
  user.presenceTimestamp = presenceTimestamp;
  return memberPresenceText(LocaleSettings::instance().translations(), user);
}

void ChannelInfoModel::setUsersLoading(bool loading) {
  if (isUsersLoading_ == loading) return;
  isUsersLoading_ = loading;
  Q_EMIT changed();
}

void ChannelInfoModel::addSubscriber(QQuickItem* context) {
  spawn(onAddSubscriberPressed(context), "ChannelInfoModel::onAddSubscriberPressed");
}

QCoro::Task<> ChannelInfoModel::onAddSubscriberPressed(QQuickItem* context) {
  if (isUsersLoading_ || !members_ || !channel_) co_return;
  if (!members_->isLoaded() || !channel_->state().channel) co_return;
  // Copied before the wait, because the open channel may change during it.
  const QString channelName = channel_->state().channel->name;
  setUsersLoading(true);
  // The callback and the code after the wait can run when the model is already gone, so both go
  // through this pointer.
  QPointer<ChannelInfoModel> self(this);
  std::function<void()> loaded = [self] {
    if (self) self->setUsersLoading(false);
  };
  auto task = AddSubscriberToChannelDialogState::open(context, members_.data(), channelName, std::move(loaded));
  co_await std::move(task);
  // Covers a dialog that ended without calling `loaded`; after a normal load the flag is already
  // down and this does nothing.
  if (self) self->setUsersLoading(false);
}

/*
 * Runs the dialog that adds users to a channel, from loading the candidates to sending the chosen
 * ids. The static open fetches all users through the members cubit, then builds the state object
 * and shows the dialog on it. Search text and ticks are the two inputs of the list: a change to
 * either rebuilds the rows through refresh. Submitting hands the ticked ids to the same cubit, and
 * the outcome either asks the dialog to close or leaves it open with an error text.
 */
#include "features/channel_info/add_subscriber_dialog_state.h"

#include "core/async/spawn.h"
#include "core/qml/tavrel_qml.h"
#include "core/utils/dialog_answer.h"
#include "core/widgets/snack_bars.h"
#include "domain/common/entities/server_exception_entity.h"
#include "features/channel_info/channel_members_info_cubit.h"
#include "i18n/locale_settings.h"

#include <QDebug>
#include <QQuickItem>

AddSubscriberToChannelDialogState::AddSubscriberToChannelDialogState(QString channelName, QList<DmUserEntity> allUsers,
                                                                     QList<DmUserEntity> currentMembers,
                                                                     ChannelMembersInfoCubit* membersCubit,
                                                                     QObject* parent)
    : QObject(parent), channelName_(std::move(channelName)), allUsers_(std::move(allUsers)), membersCubit_(membersCubit) {
  for (const DmUserEntity& member : currentMembers) memberIds_.insert(member.userId);
  refresh();
}

void AddSubscriberToChannelDialogState::setSearchText(const QString& text) {
  if (text == searchText_) return;
  searchText_ = text;
  // The filter uses its own normalised form while searchText_ keeps what was typed: " Ann " is
  // matched as "ann".
  searchQuery_ = text.trimmed().toLower();
  Q_EMIT searchChanged();
  refresh();
}

QList<DmUserEntity> AddSubscriberToChannelDialogState::availableUsers() const {
  QList<DmUserEntity> ticked;
  QList<DmUserEntity> others;
  for (const DmUserEntity& user : allUsers_) {
    // The server refuses deactivated users.
    if (memberIds_.contains(user.userId) || !user.isActive) continue;
    const bool matches = searchQuery_.isEmpty() || user.fullName.toLower().contains(searchQuery_) ||
                         user.email.toLower().contains(searchQuery_);
    if (!matches) continue;
    (selectedUserIds_.contains(user.userId) ? ticked : others).append(user);
  }
  // Ticked users come first and both groups keep the order of allUsers_: with users 1, 2, 3, 4 and
  // 3 ticked, the list is 3, 1, 2, 4. A ticked user who doesn't match the search leaves the list
  // but stays selected, so submitting still includes them.
  return ticked + others;
}

void AddSubscriberToChannelDialogState::refresh() { model_.apply(availableUsers(), selectedUserIds_); }

void AddSubscriberToChannelDialogState::toggle(qint64 userId) {
  setChecked(userId, !selectedUserIds_.contains(userId));
}

void AddSubscriberToChannelDialogState::setChecked(qint64 userId, bool checked) {
  // The set reports whether it changed, so repeating the present value emits nothing and leaves
  // the rows alone.
  const bool changed = checked ? selectedUserIds_.insert(userId) : selectedUserIds_.remove(userId);
  if (!changed) return;
  Q_EMIT selectionChanged();
  refresh();
}

void AddSubscriberToChannelDialogState::setSubmitting(bool submitting) {
  if (submitting == isSubmitting_) return;
  isSubmitting_ = submitting;
  Q_EMIT submittingChanged();
}

void AddSubscriberToChannelDialogState::setErrorText(const QString& text) {
  if (text == errorText_) return;
  errorText_ = text;
  Q_EMIT errorTextChanged();
}

void AddSubscriberToChannelDialogState::submit() {
  spawn(submitChoice(), "AddSubscriberToChannelDialogState::submitChoice");
}

QCoro::Task<> AddSubscriberToChannelDialogState::submitChoice() {
  // These checks run before the first suspension, so a second press during a request ends here
  // instead of sending the ids twice.
  if (selectedUserIds_.isEmpty() || isSubmitting_ || dismissed_ || !membersCubit_) co_return;
  setSubmitting(true);
  // The dialog may be destroyed while the request runs, so after the wait members are reached only
  // through this pointer. Name and ids are local copies for the same span: later ticks don't alter
  // the request.
  QPointer<AddSubscriberToChannelDialogState> self(this);
  QPointer<ChannelMembersInfoCubit> cubit = membersCubit_;
  const QString name = channelName_;
  const QList<qint64> ids = selectedUserIds_.toList();
  QString failure;
  try {
    auto task = cubit->addSubscribersToChannel(name, ids);
    co_await std::move(task);
  } catch (const ServerExceptionEntity& e) {
    failure = e.msg;
  } catch (const std::exception& e) {
    qDebug() << "adding participants failed:" << e.what();
    failure = LocaleSettings::instance().translations().error;
  }
  if (!self) co_return;
  if (failure.isEmpty()) {
    if (!self->dismissed_) Q_EMIT self->closeRequested();
    self->setSubmitting(false);
    co_return;
  }
  // The choice stays for another try.
  self->setSubmitting(false);
  self->setErrorText(failure);
}

// A running request isn't cancelled; its success just no longer emits closeRequested, and further
// submits are refused.
void AddSubscriberToChannelDialogState::dismiss() { dismissed_ = true; }

QCoro::Task<> AddSubscriberToChannelDialogState::open(QQuickItem* context, ChannelMembersInfoCubit* membersCubit,
                                                      QString channelName, std::function<void()> usersLoaded) {
  // Loading the users suspends, and either object may be gone afterwards; both are checked again
  // before use.
  QPointer<QQuickItem> view(context);
  QPointer<ChannelMembersInfoCubit> cubit(membersCubit);
  if (!view || !cubit) co_return;
  QList<DmUserEntity> allUsers;
  try {
    auto task = cubit->getAllUsersForDialog();
    allUsers = co_await std::move(task);
  } catch (const std::exception&) {
    // The callback runs on failure as well as success, so a caller's waiting indicator can end
    // either way; it isn't called when the view or cubit was null at the start.
    if (usersLoaded) usersLoaded();
    if (view) showErrorSnackBar(view, std::current_exception());
    co_return;
  }
  if (usersLoaded) usersLoaded();
  if (!view || !view->window() || !cubit) co_return;
  // The panel that asked may be rebuilt while the dialog is open: the dialog lives in the window.
  QQuickItem* host = lastingDialogHost(view.data());
  // The current members are read after the wait, so changes made during loading count.
  auto* state = new AddSubscriberToChannelDialogState(channelName, allUsers, cubit->loadedUsers(), cubit, host);
  const QUrl dialog = tavrelViewUrl(QStringLiteral("features/channel_info/view/AddSubscriberToChannelDialog.qml"));
  auto task = showStateDialog(host, dialog, state);
  co_await std::move(task);
}

void ChannelMembersDialogs::openAddSubscribers(QQuickItem* context, ChannelMembersInfoCubit* membersCubit,
                                               const QString& channelName) {
  spawn(AddSubscriberToChannelDialogState::open(context, membersCubit, channelName, {}),
        "AddSubscriberToChannelDialogState::open");
}

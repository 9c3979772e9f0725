/*
 * Keeps one picker's rows in step with a cubit that also holds the search. State changes run
 * refresh(true), which filters and orders the users again; ticking runs refresh(false), which only
 * updates the ticks of shown_. Searches and retries go to the cubit until dismiss().
 */
#include "features/direct_messages/user_picker_state.h"

#include "features/direct_messages/direct_messages_cubit.h"

UserPickerState::UserPickerState(std::shared_ptr<DirectMessagesCubit> cubit, bool multiSelect, qint64 ownUserId,
                                 QObject* parent)
    : QObject(parent), cubit_(std::move(cubit)), multiSelect_(multiSelect), ownUserId_(ownUserId) {
  if (!cubit_) return;
  connect(cubit_.get(), &CubitBase::stateChanged, this, [this] {
    refresh(true);
    Q_EMIT loadChanged();
  });
  // Opens on the full list.
  cubit_->searchUsers(QString());
  // Fills the rows even if the search above emitted no state.
  refresh(true);
}

UserPickerState::~UserPickerState() { dismiss(); }

void UserPickerState::dismiss() {
  if (dismissed_) return;
  dismissed_ = true;
  if (!cubit_) return;
  // Cut first, so that resetting the search doesn't refill the rows of a closing dialog.
  disconnect(cubit_.get(), nullptr, this, nullptr);
  cubit_->searchUsers(QString());
}

bool UserPickerState::isPending() const { return cubit_ && cubit_->isUsersPending(); }
bool UserPickerState::hasError() const { return cubit_ && cubit_->hasUsersError(); }
QString UserPickerState::errorText() const { return cubit_ ? cubit_->usersErrorText() : QString(); }

void UserPickerState::setSearchText(const QString& text) {
  if (text == searchText_) return;
  searchText_ = text;
  Q_EMIT searchTextChanged();
  if (cubit_ && !dismissed_) cubit_->searchUsers(text);
}

void UserPickerState::toggle(qint64 userId) { setChecked(userId, !selected_.contains(userId)); }

void UserPickerState::setChecked(qint64 userId, bool checked) {
  // The own user can't be ticked, though unticking is let through; a negative ownUserId_ turns
  // this check off.
  if (!multiSelect_ || (checked && ownUserId_ >= 0 && userId == ownUserId_)) return;
  const bool changed = checked ? selected_.insert(userId) : selected_.remove(userId);
  if (!changed) return;
  Q_EMIT selectionChanged();
  refresh(false);
}

void UserPickerState::retry() {
  if (cubit_ && !dismissed_) cubit_->retry();
}

void UserPickerState::refresh(bool reorder) {
  if (!cubit_ || dismissed_) return;
  if (reorder) {
    QList<DmUserEntity> ticked;
    QList<DmUserEntity> others;
    for (const DmUserEntity& user : cubit_->state().filteredUsers) {
      if (!user.isActive) continue;
      if (multiSelect_ && ownUserId_ >= 0 && user.userId == ownUserId_) continue;
      (multiSelect_ && selected_.contains(user.userId) ? ticked : others).append(user);
    }
    // Both parts keep the search order: A, B, C with C ticked gives C, A, B.
    shown_ = ticked + others;
  }
  model_.apply(shown_, selected_);
}

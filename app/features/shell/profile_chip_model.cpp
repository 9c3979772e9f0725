/*
 * Offers the signed-in user's name, avatar and role label to the shell. Nothing is cached: each
 * getter reads ProfileCubit's current state, and changed tells views to read again.
 */
#include "features/shell/profile_chip_model.h"

#include "domain/users/entities/user_role.h"
#include "features/profile/profile_cubit.h"
#include "i18n/locale_settings.h"

ProfileChipModel::ProfileChipModel(ProfileCubit* profile, QObject* parent) : QObject(parent), profile_(profile) {
  if (profile_) connect(profile_, &CubitBase::stateChanged, this, &ProfileChipModel::changed);
  // Views also read again after a locale change, when the profile state itself stays the same.
  connect(&LocaleSettings::instance(), &LocaleSettings::localeChanged, this, &ProfileChipModel::changed);
}

// The other getters rely on this check, so a null cubit and a missing user both give empty text.
bool ProfileChipModel::hasUser() const { return profile_ && profile_->state().user.has_value(); }

QString ProfileChipModel::fullName() const { return hasUser() ? profile_->state().user->fullName : QString(); }

QString ProfileChipModel::avatarUrl() const {
  return hasUser() ? profile_->state().user->avatarUrl.value_or(QString()) : QString();
}

QString ProfileChipModel::roleLabel() const {
  return hasUser() ? userRoleHumanReadable(profile_->state().user->role) : QString();
}

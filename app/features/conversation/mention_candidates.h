#pragma once

#include "domain/users/entities/user_entity.h"

#include <QList>
#include <QStringList>

// All users of an organization that a mention may name, with their names and
// e-mail addresses lower-cased once, so each keystroke only filters and sorts.
class MentionCandidates {
 public:
  MentionCandidates() = default;
  explicit MentionCandidates(QList<UserEntity> users);

  const QList<UserEntity>& users() const { return users_; }
  bool isEmpty() const { return users_.isEmpty(); }

  // The users whose lower-cased full name or e-mail holds the lower-cased query
  // (everyone for ""), those in memberOrder first in its order, the rest after
  // them in list order.
  QList<UserEntity> filter(const QString& query, const QList<qint64>& memberOrder) const;

 private:
  QList<UserEntity> users_;
  QStringList names_;
  QStringList emails_;
};

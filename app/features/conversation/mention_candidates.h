#pragma once

#include "domain/users/entities/user_entity.h"

#include <QList>
#include <QStringList>

// All users of an organization that a mention may name, with their names and
// e-mail addresses folded once (accents dropped, case folded), so each
// keystroke only folds its query, filters and sorts.
class MentionCandidates {
 public:
  MentionCandidates() = default;
  explicit MentionCandidates(QList<UserEntity> users);

  const QList<UserEntity>& users() const { return users_; }
  bool isEmpty() const { return users_.isEmpty(); }

  // The users whose folded full name or e-mail holds the folded query
  // (everyone for ""), those in memberOrder first in its order, the rest after
  // them in list order.
  QList<UserEntity> filter(const QString& query, const QList<qint64>& memberOrder) const;

  // Puts `user` in place of the listed user with its id, folded anew; false when none is listed.
  bool replaceUser(const UserEntity& user);
  // Puts `user` at the end of the list.
  void addUser(const UserEntity& user);

  // Compatibility-decomposed, combining marks dropped, case folded: "José" and "JOSE" fold alike.
  static QString fold(const QString& text);

 private:
  QList<UserEntity> users_;
  QStringList names_;
  QStringList emails_;
};

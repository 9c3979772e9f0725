/*
 * Finds users whose name or email contains a typed query, ignoring case and accents. The folded
 * names and emails are computed when a user is added or replaced, so a search folds just the
 * query. The three lists run in parallel: index i must mean the same user in each, so a change to
 * one has to be made in the others.
 */
#include "features/conversation/mention_candidates.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <vector>

MentionCandidates::MentionCandidates(QList<UserEntity> users) : users_(std::move(users)) {
  names_.reserve(users_.size());
  emails_.reserve(users_.size());
  for (const UserEntity& user : users_) {
    names_.append(fold(user.fullName));
    emails_.append(fold(user.email));
  }
}

bool MentionCandidates::replaceUser(const UserEntity& user) {
  for (qsizetype i = 0; i < users_.size(); ++i) {
    if (users_[i].userId != user.userId) continue;
    users_[i] = user;
    names_[i] = fold(user.fullName);
    emails_[i] = fold(user.email);
    return true;
  }
  return false;
}

void MentionCandidates::addUser(const UserEntity& user) {
  users_.append(user);
  names_.append(fold(user.fullName));
  emails_.append(fold(user.email));
}

// Stored text and query must both pass through here to match. "José" is decomposed into "Jose" and
// a combining accent, the accent is dropped and case folding gives "jose". Plain ASCII skips this,
// as lowering is enough.
QString MentionCandidates::fold(const QString& text) {
  bool plain = true;
  for (const QChar c : text) plain = plain && c.unicode() < 0x80;
  if (plain) return text.toLower();
  const QString decomposed = text.normalized(QString::NormalizationForm_KD);
  QString out;
  out.reserve(decomposed.size());
  for (const QChar c : decomposed) {
    const QChar::Category category = c.category();
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
        category == QChar::Mark_Enclosing) {
      continue;
    }
    out.append(c);
  }
  return out.toCaseFolded();
}

QList<UserEntity> MentionCandidates::filter(const QString& query, const QList<qint64>& memberOrder) const {
  const QString needle = fold(query);
  QHash<qint64, int> rankOf;
  rankOf.reserve(memberOrder.size());
  for (int i = 0; i < memberOrder.size(); ++i) rankOf.insert(memberOrder[i], i);
  constexpr int outside = std::numeric_limits<int>::max();

  struct Kept {
    int rank;
    qsizetype index;
  };
  std::vector<Kept> kept;
  kept.reserve(std::size_t(users_.size()));
  for (qsizetype i = 0; i < users_.size(); ++i) {
    if (!needle.isEmpty() && !names_[i].contains(needle) && !emails_[i].contains(needle)) continue;
    kept.push_back({rankOf.value(users_[i].userId, outside), i});
  }
  // Members come first in the given order, the others after them in list order, which the stable
  // sort keeps. For users 1, 2, 3 and member order 3, 1 the ranks are 1, outside, 0 and the result
  // is 3, 1, 2.
  std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.rank < b.rank; });
  QList<UserEntity> out;
  out.reserve(qsizetype(kept.size()));
  for (const Kept& k : kept) out.append(users_[k.index]);
  return out;
}

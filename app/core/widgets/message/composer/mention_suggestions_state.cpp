/*
 * Holds the rows of a mention popup and, separately, which of them is highlighted. Both ways of
 * filling the model build a wanted list and pass it through syncRows, which drops repeated ids
 * before the rows are updated. The highlight state knows only a row count set from outside; keys,
 * pointer and count changes move the index, and scrolling or choosing a row is asked for by
 * signal.
 */
#include "core/widgets/message/composer/mention_suggestions_state.h"

#include <QHash>
#include <QSet>

MentionListModel::MentionListModel(QObject* parent) : KeyedListModel(parent) {}

int MentionListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant MentionListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const Row& row = rows_[index.row()];
  switch (role) {
    case UserIdRole: return row.userId;
    case FullNameRole: return row.fullName;
    case AvatarUrlRole: return row.avatarUrl;
    default: return {};
  }
}

QHash<int, QByteArray> MentionListModel::roleNames() const {
  return {{UserIdRole, "userId"}, {FullNameRole, "fullName"}, {AvatarUrlRole, "avatarUrl"}};
}

void MentionListModel::sync(const QList<UserEntity>& users) {
  QList<Row> rows;
  rows.reserve(users.size());
  for (const UserEntity& user : users) rows.append({user.userId, user.fullName, user.avatarUrl.value_or(QString())});
  syncRows(rows);
}

void MentionListModel::setUsers(const QVariantList& users) {
  QList<Row> rows;
  for (const QVariant& item : users) {
    const QVariantMap map = item.toMap();
    // A map without a userId gives id 0, so several such maps end up as one row.
    rows.append({map.value(QStringLiteral("userId")).toLongLong(), map.value(QStringLiteral("fullName")).toString(),
                 map.value(QStringLiteral("avatarUrl")).toString()});
  }
  syncRows(rows);
}

QString MentionListModel::fullNameAt(int row) const {
  return row >= 0 && row < rows_.size() ? rows_[row].fullName : QString();
}

void MentionListModel::syncRows(const QList<Row>& wanted) {
  const int before = count();
  // A user id listed twice keeps its first place.
  QList<Row> rows;
  QSet<qint64> seen;
  for (const Row& row : wanted) {
    if (!seen.contains(row.userId)) {
      seen.insert(row.userId);
      rows.append(row);
    }
  }
  applyRows(rows_, rows, [](const Row& r) { return r.userId; });
  // Only a different length is signalled here; rows that were moved or edited leave the count as
  // it was.
  if (count() != before) Q_EMIT countChanged();
}

void MentionSuggestionsState::setShowPopup(bool show) {
  if (show == showPopup_) return;
  showPopup_ = show;
  // The highlight is reset before showPopupChanged, so its listeners already see row 0.
  if (show) setFocusedIndex(0);
  Q_EMIT showPopupChanged();
}

void MentionSuggestionsState::setRowCount(int rows) {
  if (rows == rowCount_) return;
  rowCount_ = rows;
  // With row 4 highlighted, a list cut to 3 rows moves the highlight to row 2; an empty list puts
  // it at 0.
  setFocusedIndex(rows > 0 ? qBound(0, focusedIndex_, rows - 1) : 0);
  Q_EMIT rowCountChanged();
}

void MentionSuggestionsState::setFocusedIndex(int index) {
  if (index == focusedIndex_) return;
  focusedIndex_ = index;
  Q_EMIT focusedIndexChanged();
}

void MentionSuggestionsState::moveNext() {
  if (rowCount_ <= 0) return;
  setFocusedIndex(qMin(focusedIndex_ + 1, rowCount_ - 1));
  // Sent even when the highlight was already on the last row. Row 3 asks for offset 3 * 48 = 144.
  Q_EMIT scrollRequested(scrollOffsetFor(focusedIndex_));
}

void MentionSuggestionsState::movePrevious() {
  if (rowCount_ <= 0) return;
  setFocusedIndex(qMax(focusedIndex_ - 1, 0));
  Q_EMIT scrollRequested(scrollOffsetFor(focusedIndex_));
}

void MentionSuggestionsState::hover(int row) {
  if (row >= 0 && row < rowCount_) setFocusedIndex(row);
}

bool MentionSuggestionsState::handleKey(int key) {
  // A closed or empty popup uses no key, so Enter and the arrows stay with the caller.
  if (!showPopup_ || rowCount_ <= 0) return false;
  switch (key) {
    case Qt::Key_Down:
      // On the last row the key still counts as used, but nothing scrolls, unlike a direct call to
      // moveNext.
      if (focusedIndex_ < rowCount_ - 1) moveNext();
      return true;
    case Qt::Key_Up:
      if (focusedIndex_ > 0) movePrevious();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Q_EMIT selectRequested(focusedIndex_);
      return true;
    default:
      return false;
  }
}

#pragma once

#include "domain/users/entities/user_entity.h"

#include "core/qml/keyed_list_model.h"
#include <QList>
#include <QObject>
#include <QQmlEngine>

// The users a mention popup offers, one row per user id: a new query inserts,
// removes and moves rows, never resets the list.
class MentionListModel : public KeyedListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role { UserIdRole = Qt::UserRole + 1, FullNameRole, AvatarUrlRole };

  explicit MentionListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return int(rows_.size()); }

  // Brings the rows to the given users in their order, keyed by user id.
  void sync(const QList<UserEntity>& users);
  // The same from maps of userId, fullName and avatarUrl.
  Q_INVOKABLE void setUsers(const QVariantList& users);
  // The row's full name; "" outside the list.
  Q_INVOKABLE QString fullNameAt(int row) const;

 Q_SIGNALS:
  void countChanged();

 private:
  struct Row {
    qint64 userId = 0;
    QString fullName;
    QString avatarUrl;
    bool operator==(const Row&) const = default;
  };
  void syncRows(const QList<Row>& rows);

  QList<Row> rows_;
};

// The highlighted row of the mention popup. Opening the popup highlights the
// first row; a list of another length clamps the highlight; it never wraps.
class MentionSuggestionsState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool showPopup READ showPopup WRITE setShowPopup NOTIFY showPopupChanged)
  Q_PROPERTY(int rowCount READ rowCount WRITE setRowCount NOTIFY rowCountChanged)
  Q_PROPERTY(int focusedIndex READ focusedIndex NOTIFY focusedIndexChanged)

 public:
  static constexpr double kRowExtent = 48;  // the row's 44 px and the 4 px gap

  explicit MentionSuggestionsState(QObject* parent = nullptr) : QObject(parent) {}

  bool showPopup() const { return showPopup_; }
  void setShowPopup(bool show);
  int rowCount() const { return rowCount_; }
  void setRowCount(int rows);
  int focusedIndex() const { return focusedIndex_; }

  // One row down or up within the list; both scroll to the highlight even when it stays.
  Q_INVOKABLE void moveNext();
  Q_INVOKABLE void movePrevious();
  // The pointer entered a row.
  Q_INVOKABLE void hover(int row);
  // The popup's own keys while focus is inside it: true when the key was used.
  Q_INVOKABLE bool handleKey(int key);
  // The list offset that shows the row at the top.
  Q_INVOKABLE double scrollOffsetFor(int row) const { return qMax(0.0, row * kRowExtent); }

 Q_SIGNALS:
  void showPopupChanged();
  void rowCountChanged();
  void focusedIndexChanged();
  void scrollRequested(double offset);
  // selectMention of that row.
  void selectRequested(int row);

 private:
  void setFocusedIndex(int index);

  bool showPopup_ = false;
  int rowCount_ = 0;
  int focusedIndex_ = 0;
};

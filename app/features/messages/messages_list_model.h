#pragma once

#include "features/messages/messages_list_rules.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class QQuickItem;

// The rows of a conversation's message list, newest first (row 0 is drawn at
// the bottom), keyed by message id. Each new message list is diffed into
// removals, inserts and moves, and changed rows, including rows whose derived
// values (run position, day change, separator, selection, focus) change with a
// neighbour; never a reset. It also decides the list's scrolling behaviour
// from what the view reports: which messages became visible, when to load a
// page at either end (one load at a time), the floating day label, the
// scroll-to-bottom button and the initial position.
class MessagesListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  // A ChatCubit or ChannelChatCubit: its messages, paging flags and page loads.
  Q_PROPERTY(QObject* source READ source WRITE setSource NOTIFY sourceChanged)
  // The MessagesSelectCubit whose selection is shown; the application's by default.
  Q_PROPERTY(QObject* selectCubit READ selectCubit WRITE setSelectCubit NOTIFY selectionChanged)
  // The signed-in user (own messages); read from the profile when the model is made.
  Q_PROPERTY(qint64 ownUserId READ ownUserId WRITE setOwnUserId NOTIFY derivedInputsChanged)
  // The placing view's own user id, for the first unread message (-1 when none).
  Q_PROPERTY(qint64 myUserId READ myUserId WRITE setMyUserId NOTIFY derivedInputsChanged)
  Q_PROPERTY(QVariant focusedMessageId READ focusedMessageId WRITE setFocusedMessageId NOTIFY derivedInputsChanged)
  // The message the unread marker sits above; read from the selected chat when the model is made.
  Q_PROPERTY(QVariant unreadMarkerId READ unreadMarkerId WRITE setUnreadMarkerId NOTIFY derivedInputsChanged)
  Q_PROPERTY(bool isSelectMode READ isSelectMode NOTIFY selectionChanged)
  Q_PROPERTY(bool isLoadingMore READ isLoadingMore WRITE setIsLoadingMore NOTIFY pagingChanged)
  Q_PROPERTY(bool isFoundNewestMessage READ isFoundNewestMessage WRITE setIsFoundNewestMessage NOTIFY pagingChanged)
  Q_PROPERTY(bool isFoundOldestMessage READ isFoundOldestMessage WRITE setIsFoundOldestMessage NOTIFY pagingChanged)
  // Whether newer pages can be asked for (a source, or a view's callback).
  Q_PROPERTY(bool canLoadNext READ canLoadNext WRITE setCanLoadNext NOTIFY pagingChanged)
  Q_PROPERTY(bool canLoadPrev READ canLoadPrev WRITE setCanLoadPrev NOTIFY pagingChanged)
  // A page load of this list is running.
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  // The day of the last message seen more than half; "" before any.
  Q_PROPERTY(QString floatingLabel READ floatingLabel NOTIFY floatingLabelChanged)
  Q_PROPERTY(bool showScrollToBottom READ showScrollToBottom NOTIFY showScrollToBottomChanged)
  // The list's window is the active one: only then is a message on screen seen.
  Q_PROPERTY(bool windowActive READ windowActive WRITE setWindowActive NOTIFY windowActiveChanged)

 public:
  enum Role {
    MessageIdRole = Qt::UserRole + 1,
    SenderIdRole,
    SenderFullNameRole,
    AvatarUrlRole,
    ContentRole,
    TimestampRole,
    TimeRole,
    SubjectRole,
    IsReadRole,
    IsStarredRole,
    IsCallRole,
    CallNameRole,
    ReactionsRole,
    MessageOrderRole,
    IsNewDayRole,
    IsMyMessageRole,
    IsSelectedRole,
    IsFocusedRole,
    ShowUnreadMarkerRole,
    UnreadCountRole,
    TopicChangedRole,
    DayChangedRole,
    DayLabelRole,
    ConversationTitleRole,
    // What a screen reader says of the row: "Sender, 12:14: text", and "starred, reactions: …".
    AccessibleNameRole,
    AccessibleDescriptionRole,
  };
  Q_ENUM(Role)

  explicit MessagesListModel(QObject* parent = nullptr);
  ~MessagesListModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // The conversation's messages, oldest first.
  void setMessages(const QList<MessageEntity>& messages);
  // Newest first, as the rows are.
  const QList<MessageEntity>& reversed() const { return reversed_; }
  const message_list::RowDerived& derivedAt(int row) const { return rows_[size_t(row)].derived; }
  std::optional<MessageEntity> messageById(qint64 id) const;

  // Page loads without a source: the view runs its callback and reports the end.
  using Loader = std::function<QCoro::Task<>(bool newer)>;
  void setLoader(Loader loader) { loader_ = std::move(loader); }
  // The clock of the day labels (tests).
  void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

  QObject* source() const { return source_; }
  void setSource(QObject* source);
  QObject* selectCubit() const { return selectCubit_; }
  void setSelectCubit(QObject* cubit);
  qint64 ownUserId() const { return ownUserId_; }
  void setOwnUserId(qint64 id);
  qint64 myUserId() const { return myUserId_; }
  void setMyUserId(qint64 id);
  QVariant focusedMessageId() const;
  void setFocusedMessageId(const QVariant& id);
  QVariant unreadMarkerId() const;
  void setUnreadMarkerId(const QVariant& id);
  bool isSelectMode() const { return isSelectMode_; }
  bool isLoadingMore() const { return isLoadingMore_; }
  void setIsLoadingMore(bool value);
  bool isFoundNewestMessage() const { return isFoundNewest_; }
  void setIsFoundNewestMessage(bool value);
  bool isFoundOldestMessage() const { return isFoundOldest_; }
  void setIsFoundOldestMessage(bool value);
  bool canLoadNext() const { return canLoadNext_; }
  void setCanLoadNext(bool value);
  bool canLoadPrev() const { return canLoadPrev_; }
  void setCanLoadPrev(bool value);
  bool loading() const { return loading_; }
  int count() const { return int(reversed_.size()); }
  QString floatingLabel() const { return floatingLabel_; }
  bool showScrollToBottom() const { return showScrollToBottom_; }

  // The row of a message; -1 when it is not listed.
  Q_INVOKABLE int rowOf(qint64 messageId) const;
  Q_INVOKABLE qint64 idAt(int row) const;
  // Where the list opens: {"index", "alignment"} (alignment 0: the row's bottom
  // edge at the viewport's bottom; 0.5: at its middle). Computed once; later
  // calls answer an empty map.
  Q_INVOKABLE QVariantMap initialPosition();
  // A scroll movement of `distance` (positive towards older messages) while rows
  // `first` (newest) to `last` (oldest) are in the viewport.
  Q_INVOKABLE void reportScroll(double distance, int first, int last);
  // The rows in the viewport changed.
  Q_INVOKABLE void reportPositions(int first, int last);
  // The share of a row that is visible changed: over half of an unread row is
  // seen (messageVisible) while the window is active, else once it becomes active.
  Q_INVOKABLE void reportVisible(int row, double fraction);
  bool windowActive() const { return windowActive_; }
  void setWindowActive(bool active);
  // The view's own load (loadRequested) ended.
  Q_INVOKABLE void finishLoad(bool ok = true);
  // A new first page is coming (another topic in the same view): its position is taken again.
  Q_INVOKABLE void reopen() { initialTaken_ = false; }

  // Actions of one row.
  Q_INVOKABLE void toggleSelection(qint64 messageId);
  Q_INVOKABLE void startSelection(qint64 messageId);
  Q_INVOKABLE void openChatFromMessage(qint64 messageId);
  Q_INVOKABLE void goToMessage(QQuickItem* context, qint64 messageId);
  Q_INVOKABLE void copy(qint64 messageId, const QString& selectedText);
  Q_INVOKABLE void deleteMessage(QQuickItem* context, qint64 messageId);
  Q_INVOKABLE void toggleStar(QQuickItem* context, qint64 messageId, bool isStarred);
  Q_INVOKABLE void react(QQuickItem* context, qint64 messageId, const QString& emojiName);
  // A reaction chip: removes the own reaction, else adds one.
  Q_INVOKABLE void toggleReaction(qint64 messageId, const QString& emojiName, bool mine);
  // {"link", "title"} of the call a message links to; empty when it links to none.
  Q_INVOKABLE QVariantMap callTarget(qint64 messageId) const;
  // Marks a message read through the source.
  Q_INVOKABLE void markVisible(qint64 messageId);

  // Coroutine forms, for tests.
  QCoro::Task<> copyTask(qint64 messageId, QString selectedText);
  QCoro::Task<> runLoad(bool newer);

 Q_SIGNALS:
  void sourceChanged();
  void selectionChanged();
  void derivedInputsChanged();
  void pagingChanged();
  void loadingChanged();
  void countChanged();
  void floatingLabelChanged();
  void showScrollToBottomChanged();
  // A message not yet read became more than half visible.
  void messageVisible(qint64 messageId);
  void windowActiveChanged();
  // Without a source: the view should load a page and then call finishLoad.
  void loadRequested(bool newer);
  // The view should jump (without animation) to a row at an alignment.
  void jumpRequested(int index, double alignment);
  // A copy put text on the clipboard.
  void copied(const QString& text);

 private:
  // The organization of the messages: the source's conversation's, else the selected one.
  std::optional<qint64> organization() const;
  // The chips' fields of a reaction with an emoji the organization added.
  void addCustomEmoji(QVariantMap& chip, const ReactionDetails& reaction) const;
  struct Row {
    MessageEntity message;
    message_list::RowDerived derived;
    int markerCount = 0;
    bool fresh = true;  // inserted, its derived values not yet shown
    // The local time of day the row shows, made once per timestamp: each local
    // conversion looks the time zone up again.
    mutable QString time;
    mutable qint64 timeOf = -1;
  };
  static const QString& timeOfDay(const Row& row);

  void refreshDerived(QList<int> changedRows);
  message_list::DeriveInputs deriveInputs() const;
  void readSource();
  void readSelection();
  void setLoading(bool value);
  // What a row's message says to a screen reader: read on the readers' worker, its
  // plain text until the read is made, when the row's name changes.
  QString spokenBody(const MessageEntity& message) const;

  std::vector<Row> rows_;
  QList<MessageEntity> reversed_;
  QPointer<QObject> source_;
  QPointer<QObject> selectCubit_;
  QMetaObject::Connection sourceMessages_;
  QMetaObject::Connection sourcePaging_;
  QMetaObject::Connection selectState_;
  qint64 ownUserId_ = -1;
  qint64 myUserId_ = -1;
  std::optional<qint64> focusedMessageId_;
  std::optional<qint64> unreadMarkerId_;
  QList<qint64> selectedIds_;
  bool isSelectMode_ = false;
  bool isLoadingMore_ = false;
  bool isFoundNewest_ = false;
  bool isFoundOldest_ = false;
  bool canLoadNext_ = false;
  bool canLoadPrev_ = true;
  bool loading_ = false;
  bool initialTaken_ = false;
  QString floatingLabel_;
  std::optional<qint64> floatingMessageId_;  // the row the floating day was read from
  bool windowActive_ = true;
  QSet<qint64> onScreen_;  // the messages over half on screen
  mutable QHash<qint64, QString> spokenReads_;  // bodies being read for rows' names, by message id
  bool showScrollToBottom_ = false;
  Loader loader_;
  std::function<void(bool)> viewLoadDone_;
  std::function<QDateTime()> clock_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

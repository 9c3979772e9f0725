#pragma once

// What both conversation screens share: the holders they read, the body's
// state after the latest load, select mode,
// deleting the selection, and the catch-up when the application comes back.

#include "features/conversation/chat_widget_mixin.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <optional>

class ChatCubitMixin;
class CubitBase;
class MessagesCubit;
class MessagesSelectCubit;
class MessengerCubit;

class ConversationViewState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("a base of the conversation view states")
  Q_PROPERTY(BodyState bodyState READ bodyState NOTIFY bodyChanged)
  Q_PROPERTY(int messageCount READ messageCount NOTIFY bodyChanged)
  Q_PROPERTY(qint64 myUserId READ myUserId NOTIFY setUpDone)
  Q_PROPERTY(bool isSelectMode READ isSelectMode NOTIFY selectionChanged)
  Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
  Q_PROPERTY(int forwardCount READ forwardCount NOTIFY selectionChanged)
  Q_PROPERTY(QObject* selectCubit READ selectCubitObject NOTIFY setUpDone)
  // The composer behaviour the set-up and a switch of conversation drive.
  Q_PROPERTY(ChatWidgetMixin* composer READ composer WRITE setComposer NOTIFY composerChanged)

 public:
  enum BodyState { Waiting, Failed, Empty, List };
  Q_ENUM(BodyState)

  explicit ConversationViewState(QObject* parent = nullptr);
  ~ConversationViewState() override;

  BodyState bodyState() const;
  int messageCount() const;
  qint64 myUserId() const { return myUserId_; }
  bool isSelectMode() const;
  int selectedCount() const;
  int forwardCount() const;
  QObject* selectCubitObject() const;
  ChatWidgetMixin* composer() const;
  void setComposer(ChatWidgetMixin* composer);

  // The ids of the selected messages, in their order.
  Q_INVOKABLE QVariantList selectedMessageIds() const;
  // Deletes the selected messages; select mode ends and the list empties first.
  Q_INVOKABLE void deleteSelected(QQuickItem* context);
  // The page is current again: when the shared holder has another
  // conversation open now, this page's own one opens again.
  Q_INVOKABLE void reactivate();
  // The narrow tap on the message area: the emoji area goes away.
  Q_INVOKABLE void hideEmojiArea();
  // Dropped files: images to one image upload, the rest to one file upload.
  Q_INVOKABLE void drop(QQuickItem* context, const QList<QUrl>& urls);
  // The composer's attach actions: the system picker, then the uploads.
  Q_INVOKABLE void pickFiles(QQuickItem* context);
  Q_INVOKABLE void pickImages(QQuickItem* context);

 Q_SIGNALS:
  void bodyChanged();
  void setUpDone();
  void selectionChanged();
  void composerChanged();
  // The menu's folder choice for this chat (the folder dialog's opener answers).
  void addToFolderRequested(qint64 chatId);
  // The composer's field takes the focus.
  void composerFocusRequested();

 protected:
  // Reads the application's holders; a test registers its own in the container.
  void readHolders();
  // The conversation holder's list and load state.
  virtual int holderMessageCount() const = 0;
  virtual bool holderHasError() const = 0;
  virtual bool holderIsLoading() const { return false; }
  virtual void onResumed() = 0;
  // Opens the page's own conversation again in its holder.
  virtual void reopen() = 0;
  // The conversation holder's shared behaviour (uploads).
  virtual ChatCubitMixin* mixin() const = 0;
  // Watches a conversation holder's states.
  void watch(CubitBase* holder);
  // Runs a first load: the body waits until the latest one ends.
  void track(QCoro::Task<> load);

  // After the first load has started: the composer's focus, the draft, the focused message.
  void startComposer(const QVariant& focusedMessageId);

  QPointer<ChatWidgetMixin> composer_;
  std::shared_ptr<MessagesSelectCubit> selectCubit_;
  std::shared_ptr<MessengerCubit> messenger_;
  std::shared_ptr<MessagesCubit> messagesCubit_;
  qint64 myUserId_ = -1;

 private:
  QCoro::Task<> deleteSelectedTask(QList<qint64> ids, QPointer<QQuickItem> context);
  QCoro::Task<> dropTask(QList<QUrl> urls, QPointer<QQuickItem> context);
  // Runs an upload; a failure shows as an error snack bar over `context`.
  void runUpload(QCoro::Task<> upload, QPointer<QQuickItem> context);

  quint64 loads_ = 0;
  bool loading_ = false;
  bool failed_ = false;
};

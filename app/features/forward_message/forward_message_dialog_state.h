#pragma once

#include "domain/messages/entities/message_entity.h"
#include "features/forward_message/forward_chats_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class ForwardMessageCubit;
class MessagesCubit;
class MessagesSelectCubit;
class MessengerCubit;
class OpenChatMixin;

// What the forward dialog shows and does: the folder tabs, the search text and
// the filtered chats over the messenger's state, unfolding channels into their
// topics, and forwarding to a chat or a topic. The dialog draws it.
class ForwardMessageDialogState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the forward action")
  Q_PROPERTY(int selectedCount READ selectedCount CONSTANT)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
  Q_PROPERTY(int selectedTabIndex READ selectedTabIndex WRITE selectTab NOTIFY selectedTabIndexChanged)
  Q_PROPERTY(QStringList folderTitles READ folderTitles NOTIFY foldersChanged)
  Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  Q_PROPERTY(QObject* chats READ chats CONSTANT)

 public:
  struct Holders {
    std::shared_ptr<MessengerCubit> messenger;
    std::shared_ptr<MessagesCubit> messages;
    std::shared_ptr<MessagesSelectCubit> select;
    std::shared_ptr<ForwardMessageCubit> forward;  // made for this dialog alone
    std::shared_ptr<OpenChatMixin> opener;
  };

  // `message`: the one message to forward when none is selected; `selectedMessages`:
  // the selection when the dialog opened. `selectedText` is passed along unused.
  ForwardMessageDialogState(Holders holders, std::optional<qint64> messageId, QList<MessageEntity> selectedMessages,
                            std::optional<QString> selectedText, QObject* parent = nullptr);
  ~ForwardMessageDialogState() override;

  int selectedCount() const { return int(selectedMessages_.size()); }
  QString searchText() const { return searchText_; }
  void setSearchText(const QString& text);
  int selectedTabIndex() const { return selectedTabIndex_; }
  // A tab other than the selected one selects it and filters again.
  void selectTab(int index);
  QStringList folderTitles() const;
  bool loaded() const;
  bool busy() const { return busy_; }
  ForwardChatsModel* chats() { return &model_; }
  const std::optional<QString>& selectedText() const { return selectedText_; }

  // Unfolds or folds a channel row; unfolding loads its topics when it has none.
  Q_INVOKABLE void toggleExpanded(qint64 chatId);
  // Views: forward without waiting; a tap on a channel's row does nothing.
  Q_INVOKABLE void chooseChat(qint64 chatId);
  Q_INVOKABLE void chooseTopic(qint64 chatId, const QString& topicName);

  // Forwarding to a direct or group chat: a request error leaves the dialog open.
  QCoro::Task<> forwardToChat(qint64 chatId);
  // Forwarding to a channel's topic: the dialog closes also after a request error.
  QCoro::Task<> forwardToTopic(qint64 chatId, QString topicName);

  // The dialog has closed: nothing more is shown or opened from it.
  Q_INVOKABLE void dismiss();

 Q_SIGNALS:
  void searchTextChanged();
  void selectedTabIndexChanged();
  void foldersChanged();
  void loadedChanged();
  void busyChanged();
  // Close the dialog.
  void closeRequested();
  // Show the error in a snack bar.
  void errorOccurred(const QString& message);

 private:
  void refilter();
  void onMessengerState();
  QCoro::Task<QList<MessageEntity>> collect(QList<MessageEntity> selected);
  void setBusy(bool busy);

  Holders holders_;
  std::optional<qint64> messageId_;
  QList<MessageEntity> selectedMessages_;
  std::optional<QString> selectedText_;
  QString searchText_;
  int selectedTabIndex_ = 0;
  bool dismissed_ = false;
  bool busy_ = false;
  ForwardChatsModel model_;
};

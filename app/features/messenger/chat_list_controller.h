#pragma once

#include "domain/all_chats/entities/chat_entity.h"

#include <QAbstractItemModel>
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

class ChatListModel;
class InfoPanelCubit;
class MessengerCubit;
class MuteCubit;
class QQuickItem;

// What the chat list's rows, topics and menus do with the home screen's state
// holders: the shown chats, the selection, topics, read-all, pin and mute.
class ChatListController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QAbstractItemModel* chats READ chats CONSTANT)
  Q_PROPERTY(QVariant selectedChatId READ selectedChatId NOTIFY selectionChanged)
  Q_PROPERTY(QVariant selectedTopic READ selectedTopic NOTIFY selectionChanged)

 public:
  struct Holders {
    std::shared_ptr<MessengerCubit> messenger;
    std::shared_ptr<InfoPanelCubit> infoPanel;
    std::shared_ptr<MuteCubit> mute;
  };

  // The application's holders.
  explicit ChatListController(QObject* parent = nullptr);
  explicit ChatListController(Holders holders, QObject* parent = nullptr);
  ~ChatListController() override;

  QAbstractItemModel* chats() const;
  ChatListModel* chatListModel() const { return chats_; }
  // chatId of the selected chat; undefined when none.
  QVariant selectedChatId() const;
  // The selected topic; undefined when none.
  QVariant selectedTopic() const;

  // The shown chat with that id; null when the list does not show it.
  const ChatEntity* chat(qint64 chatId) const;

  MessengerCubit* messenger() const { return holders_.messenger.get(); }

  // After a row's tap: an open info panel turns to the tapped chat's kind; a closed one stays closed.
  Q_INVOKABLE void followInfoPanel(double chatId);
  // Selects the shown chat.
  Q_INVOKABLE void selectChat(double chatId);
  // Selects the channel chat with that topic.
  Q_INVOKABLE void selectTopic(double chatId, const QString& topicName);
  // Marks the chat, or one topic of it, read.
  Q_INVOKABLE void readAll(double chatId, const QVariant& topicName = QVariant());
  // Mutes an unmuted channel, unmutes a muted one; an HTTP error shows a snack bar over `context`.
  Q_INVOKABLE QCoro::QmlTask toggleChannelMute(QQuickItem* context, double chatId);
  // Resolves when the request ends, also when it fails.
  Q_INVOKABLE QCoro::QmlTask setTopicMuted(QQuickItem* context, double chatId, const QString& topicName, bool muted);

  QCoro::Task<> getChannelTopics(qint64 channelId);
  void loadTopics(qint64 channelId);
  // Pins or unpins the chat in the shown folder.
  QCoro::Task<> setPinned(qint64 chatId, bool pinned);

 Q_SIGNALS:
  void selectionChanged();
  // The selection went from a chat to none.
  void selectionCleared();
  // Rows were inserted, moved, changed or removed.
  void chatsUpdated();

 private:
  void onStateChanged();
  QCoro::Task<QVariant> muteTask(QPointer<QQuickItem> context, ChatEntity chat, std::optional<QString> topic,
                                 bool muted);

  Holders holders_;
  ChatListModel* chats_ = nullptr;
  mutable QHash<qint64, qsizetype> index_;
  mutable bool indexValid_ = false;
  bool hadSelection_ = false;
  std::optional<qint64> selectedChatId_;
  std::optional<QString> selectedTopic_;
};

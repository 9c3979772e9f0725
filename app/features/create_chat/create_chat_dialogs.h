#pragma once

#include "core/utils/ordered_id_set.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

// Opens the create dialogs of the create-chat menu and of the topic menus, each
// under new holders from the container that close with it (the people list
// starts loading at once). Each completes when its dialog has closed.
class CreateChatDialogs : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  static QCoro::Task<> openDirectChatDialog(QQuickItem* context);
  static QCoro::Task<> openCreateChannelDialog(QQuickItem* context);
  // `selfUserId`: the signed-in user as the messenger knows it, -1 when unknown.
  static QCoro::Task<> openGroupChatDialog(QQuickItem* context, qint64 selfUserId);
  static QCoro::Task<> openCreateTopicDialog(QQuickItem* context, qint64 channelId);

  // The members of a new group chat: the ticked people in ticking order, then
  // the own user unless ticked already; an unknown own user (-1) is left out.
  static OrderedIdSet groupMemberIds(const OrderedIdSet& ticked, qint64 selfUserId);
  // The signed-in user's id from the profile, -1 while none is loaded.
  static qint64 ownUserId();

  // Views.
  Q_INVOKABLE void startChat(QQuickItem* context);
  Q_INVOKABLE void createChannel(QQuickItem* context);
  Q_INVOKABLE void createGroupChat(QQuickItem* context, qint64 selfUserId);
  Q_INVOKABLE void createTopic(QQuickItem* context, qint64 channelId);
};

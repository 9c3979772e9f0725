#pragma once

#include "core/utils/ordered_id_set.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class ChannelChatCubit;
class ChannelMembersInfoCubit;
class InfoPanelCubit;
class QQuickItem;

// The members holder of one info panel or info page: taken from the container
// at its first read and closed with its owner.
class ChannelMembersScope : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(ChannelMembersInfoCubit* cubit READ cubit CONSTANT)

 public:
  explicit ChannelMembersScope(QObject* parent = nullptr);
  ~ChannelMembersScope() override;

  ChannelMembersInfoCubit* cubit();

 private:
  std::shared_ptr<ChannelMembersInfoCubit> cubit_;
};

// What the channel info views show of the open channel and its members, when
// they load the members, and the add-participants action.
class ChannelInfoModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  // The application's ChannelChatCubit and InfoPanelCubit unless set.
  Q_PROPERTY(QObject* channelChatCubit READ channelChatCubitObject WRITE setChannelChatCubitObject NOTIFY changed)
  Q_PROPERTY(QObject* infoPanelCubit READ infoPanelCubitObject WRITE setInfoPanelCubitObject NOTIFY changed)
  Q_PROPERTY(ChannelMembersInfoCubit* membersCubit READ membersCubit WRITE setMembersCubit NOTIFY changed)
  // The panel reloads when the channel or its member set changes while it is
  // shown; the page loads once, as soon as there are members.
  Q_PROPERTY(bool followsChannel READ followsChannel WRITE setFollowsChannel NOTIFY changed)
  // The page's title is the open topic's name when a topic is open.
  Q_PROPERTY(bool topicTitle READ topicTitle WRITE setTopicTitle NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(int memberCount READ memberCount NOTIFY changed)
  // The loaded list belongs to the channel shown.
  Q_PROPERTY(bool membersReady READ membersReady NOTIFY changed)
  Q_PROPERTY(bool membersFailed READ membersFailed NOTIFY changed)
  Q_PROPERTY(QString membersError READ membersError NOTIFY changed)
  Q_PROPERTY(bool isUsersLoading READ isUsersLoading NOTIFY changed)

 public:
  explicit ChannelInfoModel(QObject* parent = nullptr);
  ~ChannelInfoModel() override;

  void classBegin() override {}
  void componentComplete() override;

  QObject* channelChatCubitObject() const;
  void setChannelChatCubitObject(QObject* cubit);
  QObject* infoPanelCubitObject() const;
  void setInfoPanelCubitObject(QObject* cubit);
  ChannelMembersInfoCubit* membersCubit() const { return members_; }
  void setMembersCubit(ChannelMembersInfoCubit* cubit);
  bool followsChannel() const { return followsChannel_; }
  void setFollowsChannel(bool follows);
  bool topicTitle() const { return topicTitle_; }
  void setTopicTitle(bool topic);

  QString title() const;
  int memberCount() const;
  bool membersReady() const;
  bool membersFailed() const;
  QString membersError() const;
  bool isUsersLoading() const { return isUsersLoading_; }

  Q_INVOKABLE void retry();
  // The loaded member (a DmUserEntity), or null.
  Q_INVOKABLE QVariant memberAt(qint64 userId) const;
  // Pushes the narrow member details page over the current route.
  Q_INVOKABLE void openMemberDetails(qint64 userId);
  // The presence text of a member row.
  Q_INVOKABLE QString presenceText(bool isBot, const QString& presence, qint64 presenceTimestamp) const;
  // Loads every user, then opens the add-participants dialog; does nothing
  // while that load runs, before the members are loaded or without a channel.
  Q_INVOKABLE void addSubscriber(QQuickItem* context);
  QCoro::Task<> onAddSubscriberPressed(QQuickItem* context);

 Q_SIGNALS:
  void changed();

 private:
  void attachChannel(ChannelChatCubit* cubit);
  void onChannelState();
  void load();
  std::optional<qint64> currentChannelId() const;
  void setUsersLoading(bool loading);

  QPointer<ChannelChatCubit> channel_;
  QPointer<InfoPanelCubit> panel_;
  QPointer<ChannelMembersInfoCubit> members_;
  QMetaObject::Connection channelSubscription_;
  QMetaObject::Connection membersSubscription_;
  bool followsChannel_ = false;
  bool topicTitle_ = false;
  bool complete_ = false;
  bool isUsersLoading_ = false;
  // What the last load asked for: the channel and its members as a sorted list.
  bool requested_ = false;
  std::optional<qint64> requestedChannel_;
  QList<qint64> requestedMembers_;
};

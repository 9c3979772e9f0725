#pragma once

#include "core/utils/ordered_id_set.h"
#include "domain/channels/entities/topic_entity.h"

#include <QList>
#include <QString>

#include <optional>

struct ChannelEntity;

// A channel the user is subscribed to.
struct SubscriptionEntity {
  qint64 streamId = 0;
  QString name;
  std::optional<QList<qint64>> subscribers;  // none when the server did not send them
  QString description;
  QString color;  // "#" and six hexadecimal digits
  bool isMuted = false;

  // The placeholder of loading skeletons and of channels the user is not subscribed to.
  static SubscriptionEntity fake(qint64 streamId = -1, const QString& name = QStringLiteral("Fake channel"),
                                 std::optional<QList<qint64>> subscribers = std::nullopt,
                                 const QString& description = QStringLiteral("Mock subscription"),
                                 const QString& color = QStringLiteral("#CCCCCC"), bool isMuted = false);

  // The channel with no topics and no unread ids yet.
  ChannelEntity toChannelEntity() const;
};

// A subscribed channel with its topics and unread ids.
struct ChannelEntity : SubscriptionEntity {
  QList<TopicEntity> topics;
  OrderedIdSet unreadMessages;

  struct FakeOptions {
    QString name = QStringLiteral("General");
    qint64 streamId = -1;
    QString description = QStringLiteral("This is a fake channel for testing");
    QString color = QStringLiteral("#53B175");
    std::optional<QList<TopicEntity>> topics{};  // three fake topics when none
    std::optional<OrderedIdSet> unreadMessages{};  // 1, 2 and 3 when none
    bool isMuted = false;
  };
  // The placeholder of loading skeletons; its subscriber list is empty.
  static ChannelEntity fake(const FakeOptions& options);
  static ChannelEntity fake() { return fake(FakeOptions{}); }

  ChannelEntity copyWith(bool newIsMuted) const;
};

// Control calls for load tests and benchmarks: a seeded generator that adds a
// large organization (many channels with topics, direct and group chats, with
// unread, mentioned and starred messages) to the world, and a per-path delay.

#include "router.h"
#include "state.h"

#include <QDateTime>

#include <random>

namespace {

qint64 count(const Params& params, const QString& name, qint64 fallback, qint64 limit) {
  const qint64 value = params.optInteger(name).value_or(fallback);
  if (value < 0 || value > limit) {
    throw ApiError::badRequest(QStringLiteral("%1 must be between 0 and %2").arg(name).arg(limit));
  }
  return value;
}

// A share in per mille, 0 to 1000.
int perMille(const Params& params, const QString& name, int fallback) {
  return int(count(params, name, fallback, 1000));
}

void delayPath(Call& call) {
  // With a method, only that method's answers of the path wait.
  const QString method = call.params.optStr(QStringLiteral("method")).value_or(QString()).toUpper();
  const QString path = (method.isEmpty() ? QString() : method + QLatin1Char(' ')) + call.params.str(QStringLiteral("path"));
  const qint64 ms = count(call.params, QStringLiteral("ms"), 0, 600000);
  // "after": the answer is made first and then held, so it misses what happens meanwhile.
  const bool after = call.params.optStr(QStringLiteral("when")) == QStringLiteral("after");
  auto& delays = after ? call.state.pathHolds : call.state.pathDelays;
  if (ms == 0) {
    delays.erase(path);
  } else {
    delays[path] = int(ms);
  }
  call.success();
}

void failPath(Call& call) {
  // With a method, only that method's answers of the path fail.
  const QString method = call.params.optStr(QStringLiteral("method")).value_or(QString()).toUpper();
  const QString path = (method.isEmpty() ? QString() : method + QLatin1Char(' ')) + call.params.str(QStringLiteral("path"));
  const qint64 times = count(call.params, QStringLiteral("count"), 1, 1000);
  if (times == 0) {
    call.state.pathFailures.erase(path);
  } else {
    call.state.pathFailures[path] = int(times);
  }
  call.success();
}

struct Conversation {
  MessageTarget target;
  QList<qint64> people;  // who may send in it
};

void generate(Call& call) {
  World& world = call.state.world;
  const Params& params = call.params;
  const User* me = world.userByEmail(params.optStr(QStringLiteral("user")).value_or(QStringLiteral("iago@tavrel.test")));
  if (!me) throw ApiError::badRequest(QStringLiteral("Unknown user"));
  const qint64 meId = me->id;
  std::mt19937_64 random(quint64(params.optInteger(QStringLiteral("seed")).value_or(1)));
  const qint64 channels = count(params, QStringLiteral("channels"), 100, 20000);
  const qint64 topics = std::max<qint64>(1, count(params, QStringLiteral("topics"), 3, 100));
  const qint64 directChats = count(params, QStringLiteral("direct_chats"), 20, 5000);
  const qint64 groupChats = count(params, QStringLiteral("group_chats"), 5, 5000);
  const qint64 messages = count(params, QStringLiteral("messages"), 1000, 100000);
  const int unread = perMille(params, QStringLiteral("unread_per_mille"), 100);
  const int mentioned = perMille(params, QStringLiteral("mentioned_per_mille"), 20);
  const int starred = perMille(params, QStringLiteral("starred_per_mille"), 10);
  // Only the others write; every message can then be unread for the user.
  const bool fromOthers = params.boolean(QStringLiteral("from_others"), false);
  const auto chance = [&](int share) { return int(random() % 1000) < share; };

  // Partners for the direct and group chats.
  QList<qint64> others;
  qint64 nextUserId = world.users.empty() ? 1 : world.users.rbegin()->first + 1;
  const qint64 partners = std::max<qint64>(directChats, 2);
  for (qint64 i = 0; i < partners; ++i) {
    User user;
    user.id = nextUserId++;
    user.email = QStringLiteral("generated%1@generated.tavrel.test").arg(user.id);
    user.fullName = QStringLiteral("Generated User %1").arg(user.id);
    user.password = QStringLiteral("generated");
    user.apiKey = QStringLiteral("generated-key-%1").arg(user.id);
    user.avatarPath = QStringLiteral("/user_avatars/%1/avatar.svg").arg(user.id);
    user.dateJoined = QStringLiteral("2024-01-01T00:00:00+00:00");
    others.append(user.id);
    world.users.emplace(user.id, std::move(user));
  }

  static const QStringList palette{QStringLiteral("#76CE90"), QStringLiteral("#FAE589"), QStringLiteral("#A6C7E5"),
                                   QStringLiteral("#E79AB5"), QStringLiteral("#B0A5FD"), QStringLiteral("#F5CE6E")};
  QList<Conversation> conversations;
  QJsonArray streamIds;
  qint64 nextStreamId = world.streams.empty() ? 1 : world.streams.rbegin()->first + 1;
  for (qint64 i = 0; i < channels; ++i) {
    Stream stream;
    stream.id = nextStreamId++;
    stream.recipientId = world.nextRecipientId++;
    stream.name = QStringLiteral("generated-%1").arg(stream.id);
    stream.description = QStringLiteral("Generated channel %1").arg(stream.id);
    stream.color = palette[qsizetype(random() % quint64(palette.size()))];
    stream.dateCreated = QDateTime::currentSecsSinceEpoch();
    stream.subscribers = {meId, others[qsizetype(random() % quint64(others.size()))]};
    for (qint64 t = 0; t < topics; ++t) {
      Conversation conversation;
      conversation.target.streamId = stream.id;
      conversation.target.topic = QStringLiteral("topic %1").arg(t + 1);
      conversation.people = stream.subscribers;
      conversations.append(conversation);
    }
    streamIds.append(stream.id);
    world.streams.emplace(stream.id, std::move(stream));
  }
  for (qint64 i = 0; i < directChats; ++i) {
    Conversation conversation;
    conversation.target.isStream = false;
    conversation.people = {meId, others[i % others.size()]};
    conversation.target.userIds = conversation.people;
    conversations.append(conversation);
  }
  for (qint64 i = 0; i < groupChats; ++i) {
    Conversation conversation;
    conversation.target.isStream = false;
    const qint64 a = others[i % others.size()];
    const qint64 b = others[(i + 1) % others.size()];
    conversation.people = {meId, a, b};
    conversation.target.userIds = conversation.people;
    conversations.append(conversation);
  }
  if (conversations.isEmpty() && messages > 0) throw ApiError::badRequest(QStringLiteral("Nothing to write into"));

  // Oldest first, ten seconds apart, ending now; every conversation gets at least one message.
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  qint64 firstId = 0;
  qint64 lastId = 0;
  for (qint64 i = 0; i < messages; ++i) {
    const Conversation& conversation =
        conversations[i < conversations.size() ? qsizetype(i) : qsizetype(random() % quint64(conversations.size()))];
    QList<qint64> senders = conversation.people;
    if (fromOthers) senders.removeAll(meId);
    const qint64 sender = senders[qsizetype(random() % quint64(senders.size()))];
    Message& message = world.addMessage(sender, conversation.target,
                                        QStringLiteral("<p>Generated message %1</p>").arg(i + 1),
                                        now - (messages - i) * 10);
    for (auto& [userId, flags] : message.flags) {
      const bool stays = userId == meId && sender != meId && chance(unread);
      if (!stays && !flags.contains(QStringLiteral("read"))) flags.prepend(QStringLiteral("read"));
      if (userId == meId && sender != meId && chance(mentioned)) flags << QStringLiteral("mentioned");
      if (userId == meId && chance(starred)) flags << QStringLiteral("starred");
    }
    if (i == 0) firstId = message.id;
    lastId = message.id;
  }
  call.success({{QStringLiteral("stream_ids"), streamIds},
                {QStringLiteral("conversations"), qint64(conversations.size())},
                {QStringLiteral("first_message_id"), firstId},
                {QStringLiteral("last_message_id"), lastId}});
}

}  // namespace

void registerFixtureGeneratorRoutes(Router& router) {
  router.control(Method::Post, "/generate", generate);
  router.control(Method::Post, "/delay_path", delayPath);
  router.control(Method::Post, "/fail_path", failPath);
}

// Control API for tests: changes made as another user that reach clients as
// typed events (typing, presence, reactions, flags, edits, deletions,
// subscriptions, topic settings, user updates, custom emoji).

#include "live_events.h"
#include "router.h"
#include "state.h"

#include <QDateTime>
#include <QJsonArray>

#include <stdexcept>

namespace {

// Accepts an id or an email: text that parses as a whole number is looked up as an id, everything
// else as an email. An unknown user ends in 400 before the caller has changed anything.
qint64 userParam(const Call& call, const QString& name) {
  const QString text = call.params.str(name);
  bool isNumber = false;
  const qint64 id = text.toLongLong(&isNumber);
  const User* user = isNumber ? call.state.world.user(id) : call.state.world.userByEmail(text);
  if (!user) throw ApiError::badRequest(QStringLiteral("Unknown user %1").arg(text));
  return user->id;
}

// Takes an id or a name in the same way as userParam(). Digits always mean an id, so "2024" looks
// for channel 2024 and not for a channel with that name.
qint64 streamParam(const Call& call, const QString& name) {
  const QString text = call.params.str(name);
  bool isNumber = false;
  const qint64 id = text.toLongLong(&isNumber);
  const Stream* stream = isNumber ? call.state.world.stream(id) : call.state.world.streamByName(text);
  if (!stream) throw ApiError::badRequest(QStringLiteral("Unknown channel %1").arg(text));
  return stream->id;
}

// A call without "op" adds. Other words are refused, so a misspelled "remove" cannot turn into an
// add.
bool addOrRemove(const Call& call) {
  const QString op = call.params.optStr(QStringLiteral("op")).value_or(QStringLiteral("add"));
  if (op != QLatin1String("add") && op != QLatin1String("remove")) throw ApiError::badRequest(QStringLiteral("Invalid op"));
  return op == QLatin1String("add");
}

// Runs a change; a refused one answers 400 with its reason.
template <class F>
void apply(Call& call, F change) {
  // The change runs at once, inside this call, which is why the callers' lambdas may capture their
  // local variables by reference. Success is answered here after the change returns, so a change
  // must not answer by itself. Exceptions of types other than the one caught pass through.
  try {
    change();
  } catch (const std::invalid_argument& error) {
    throw ApiError::badRequest(QString::fromUtf8(error.what()));
  }
  call.success();
}

void typing(Call& call) {
  const qint64 sender = userParam(call, QStringLiteral("sender"));
  const QString op = call.params.optStr(QStringLiteral("op")).value_or(QStringLiteral("start"));
  if (op != QLatin1String("start") && op != QLatin1String("stop")) throw ApiError::badRequest(QStringLiteral("Invalid op"));
  const QString type = call.params.str(QStringLiteral("type"));
  // The channel branch leaves isStream at its default; only the direct branch sets it to false.
  // The meaning of "to" follows the type: one channel, by id or name, or a JSON list of user ids.
  MessageTarget target;
  if (type == QLatin1String("stream") || type == QLatin1String("channel")) {
    target.streamId = streamParam(call, QStringLiteral("to"));
    target.topic = call.params.str(QStringLiteral("topic"));
  } else if (type == QLatin1String("direct") || type == QLatin1String("private")) {
    target.isStream = false;
    const QJsonValue to = call.params.json(QStringLiteral("to"));
    if (!to.isArray()) throw ApiError::badRequest(QStringLiteral("to must be a list of user ids"));
    for (const QJsonValue& id : to.toArray()) target.userIds.append(id.toInteger());
  } else {
    throw ApiError::badRequest(QStringLiteral("Invalid type"));
  }
  apply(call, [&] { sendTyping(call.state, sender, op == QLatin1String("start"), target); });
}

void presence(Call& call) {
  const qint64 user = userParam(call, QStringLiteral("user"));
  const QString status = call.params.str(QStringLiteral("status"));
  if (status != QLatin1String("active") && status != QLatin1String("idle")) {
    throw ApiError::badRequest(QStringLiteral("Invalid status"));
  }
  // In seconds since the epoch. A test can pass its own time, for example an old one for a user
  // who was last seen a while ago; without it the current time is used.
  const qint64 timestamp = call.params.optInteger(QStringLiteral("timestamp")).value_or(QDateTime::currentSecsSinceEpoch());
  apply(call, [&] { sendPresence(call.state, user, status, timestamp); });
}

void reaction(Call& call) {
  const qint64 user = userParam(call, QStringLiteral("user"));
  const qint64 messageId = call.params.integer(QStringLiteral("message_id"));
  const QString name = call.params.str(QStringLiteral("emoji_name"));
  // The name is not used to find the code. A call that gives only another emoji_name still sends
  // 1f44d, so a test for a different emoji has to pass the matching emoji_code as well.
  const QString code = call.params.optStr(QStringLiteral("emoji_code")).value_or(QStringLiteral("1f44d"));
  const QString type = call.params.optStr(QStringLiteral("reaction_type")).value_or(QStringLiteral("unicode_emoji"));
  const bool add = addOrRemove(call);
  apply(call, [&] { sendReaction(call.state, messageId, user, add, name, code, type); });
}

void flags(Call& call) {
  const qint64 user = userParam(call, QStringLiteral("user"));
  const bool add = addOrRemove(call);
  const QString flag = call.params.str(QStringLiteral("flag"));
  const bool all = call.params.boolean(QStringLiteral("all"), false);
  QList<qint64> ids;
  // With "all" the list stays empty and "messages" is not even read, so it may be left out.
  // Otherwise it is required and must be a JSON list.
  if (!all) {
    const QJsonValue messages = call.params.json(QStringLiteral("messages"));
    if (!messages.isArray()) throw ApiError::badRequest(QStringLiteral("messages must be a list of ids"));
    for (const QJsonValue& id : messages.toArray()) ids.append(id.toInteger());
  }
  apply(call, [&] { sendMessageFlags(call.state, user, add, flag, ids, all); });
}

void editMessage(Call& call) {
  const qint64 messageId = call.params.integer(QStringLiteral("message_id"));
  const QString content = call.params.str(QStringLiteral("content"));
  // Without "raw_content" the same text serves as both content and raw content, which is enough
  // for tests that do not tell the two apart.
  const QString raw = call.params.optStr(QStringLiteral("raw_content")).value_or(content);
  apply(call, [&] {
    // The lookup sits inside the change so that apply() turns its exception into a 400. It has to
    // come before the editor is chosen, because the default editor is the sender of the found
    // message.
    const auto it = call.state.world.messages.find(messageId);
    if (it == call.state.world.messages.end()) throw std::invalid_argument("unknown message");
    const qint64 editor = call.params.has(QStringLiteral("editor")) ? userParam(call, QStringLiteral("editor"))
                                                                     : it->second.senderId;
    sendMessageEdit(call.state, messageId, editor, content, raw);
  });
}

void deleteMessage(Call& call) {
  const qint64 messageId = call.params.integer(QStringLiteral("message_id"));
  // The id is not looked up here; sendMessageDeletion() gets it as it came, and a
  // std::invalid_argument from there becomes a 400.
  apply(call, [&] { sendMessageDeletion(call.state, messageId); });
}

void subscription(Call& call) {
  const qint64 user = userParam(call, QStringLiteral("user"));
  const qint64 stream = streamParam(call, QStringLiteral("stream"));
  // Required here, unlike in addOrRemove(), and with a third choice, "update".
  const QString op = call.params.str(QStringLiteral("op"));
  if (op == QLatin1String("add")) {
    apply(call, [&] { sendSubscriptionAdd(call.state, user, stream); });
  } else if (op == QLatin1String("remove")) {
    apply(call, [&] { sendSubscriptionRemove(call.state, user, stream); });
  } else if (op == QLatin1String("update")) {
    // Only an update reads these two. The value is taken as JSON because its type depends on the
    // property: it can be a boolean, a number or a text.
    const QString property = call.params.str(QStringLiteral("property"));
    const QJsonValue value = call.params.json(QStringLiteral("value"));
    apply(call, [&] { sendSubscriptionUpdate(call.state, user, stream, property, value); });
  } else {
    throw ApiError::badRequest(QStringLiteral("Invalid op"));
  }
}

void userTopic(Call& call) {
  const qint64 user = userParam(call, QStringLiteral("user"));
  const qint64 stream = streamParam(call, QStringLiteral("stream"));
  const QString topic = call.params.str(QStringLiteral("topic"));
  const qint64 policy = call.params.integer(QStringLiteral("visibility_policy"));
  // The range is checked on the 64-bit value, before it is narrowed to int below. In the other
  // order a huge number such as 4294967297 could turn into 1 and pass.
  if (policy < 0 || policy > 3) throw ApiError::badRequest(QStringLiteral("Invalid visibility_policy"));
  apply(call, [&] { sendUserTopic(call.state, user, stream, topic, int(policy)); });
}

void realmUser(Call& call) {
  // Only "add" creates a user; any other "op", or none, means an update of an existing one.
  if (call.params.optStr(QStringLiteral("op")).value_or(QString()) == QLatin1String("add")) {
    const QString email = call.params.str(QStringLiteral("email"));
    const QString fullName = call.params.str(QStringLiteral("full_name"));
    qint64 id = 0;
    // apply() is not used because it answers without data, while this answer has to carry the new
    // user's id. The exception is turned into a 400 in the same way.
    try {
      id = sendRealmUserAdd(call.state, email, fullName, call.baseUrl());
    } catch (const std::invalid_argument& error) {
      throw ApiError::badRequest(QString::fromUtf8(error.what()));
    }
    call.success(QJsonObject{{QStringLiteral("user_id"), id}});
    // Without this return the call would go on to the update, which needs a "user" parameter and
    // would answer a second time.
    return;
  }
  const qint64 user = userParam(call, QStringLiteral("user"));
  const std::optional<QString> fullName = call.params.optStr(QStringLiteral("full_name"));
  // Three states: empty leaves the user's status alone, true activates, false deactivates. The
  // parameter is therefore read only when it is present; the default given to boolean() does not
  // decide anything.
  std::optional<bool> isActive;
  if (call.params.has(QStringLiteral("is_active"))) isActive = call.params.boolean(QStringLiteral("is_active"), true);
  if (!fullName && !isActive) throw ApiError::badRequest(QStringLiteral("full_name or is_active is needed"));
  apply(call, [&] { sendRealmUserUpdate(call.state, user, fullName, isActive, call.baseUrl()); });
}

// {op: "add" (by "user") or "remove" (deactivates), name}.
void realmEmoji(Call& call) {
  const bool add = addOrRemove(call);
  const QString name = call.params.str(QStringLiteral("name"));
  if (add) {
    // The user is read only for an add; a removal needs just the name.
    const qint64 user = userParam(call, QStringLiteral("user"));
    apply(call, [&] { sendRealmEmojiAdd(call.state, user, name); });
  } else {
    apply(call, [&] { sendRealmEmojiRemove(call.state, name); });
  }
}

}  // namespace

// The handlers take the acting user from the parameters, not from the caller's login, so one test
// client can play several other users.
void registerLiveEventRoutes(Router& router) {
  router.control(Method::Post, "/typing", typing);
  router.control(Method::Post, "/presence", presence);
  router.control(Method::Post, "/reactions", reaction);
  router.control(Method::Post, "/flags", flags);
  router.control(Method::Post, "/update_message", editMessage);
  router.control(Method::Post, "/delete_message", deleteMessage);
  router.control(Method::Post, "/subscriptions", subscription);
  router.control(Method::Post, "/user_topics", userTopic);
  router.control(Method::Post, "/realm_user", realmUser);
  router.control(Method::Post, "/realm_emoji", realmEmoji);
}

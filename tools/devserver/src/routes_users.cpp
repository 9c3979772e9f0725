// Users: the user list, single users, statuses and presence.

#include "router.h"
#include "state.h"

#include <QDateTime>
#include <QJsonDocument>

namespace {

// Presence older than this counts as offline; an active report this recent outweighs idle ones.
constexpr qint64 kOfflineThresholdSeconds = 140;
// Reports closer together than this do not change the stored row.
constexpr qint64 kPresenceUpdateMinSeconds = 55;
// Compared with the trimmed text, so blanks at the ends do not count.
constexpr int kMaxStatusTextLength = 60;

qint64 now() { return QDateTime::currentSecsSinceEpoch(); }

// Seconds with a fraction, as the presence answers give the server's time; now() has whole
// seconds, which the stored records use.
double preciseNow() { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

ApiError noSuchUser() { return ApiError::badRequest(QStringLiteral("No such user")); }

// Accepts only a numeric id. Other text, a number too large for qint64 and an unknown id all end
// in the same error.
const User& userById(const World& world, const QString& text) {
  bool isNumber = false;
  const qint64 id = text.toLongLong(&isNumber);
  const User* user = isNumber ? world.user(id) : nullptr;
  if (!user) throw noSuchUser();
  return *user;
}

// A user named by id or e-mail address.
const User& userByIdOrEmail(const World& world, const QString& text) {
  bool isNumber = false;
  const qint64 id = text.toLongLong(&isNumber);
  // Text that reads as a number is only ever tried as an id, never as an address.
  const User* user = isNumber ? world.user(id) : world.userByEmail(text);
  if (!user) throw noSuchUser();
  return *user;
}

QJsonObject userObject(const User& user, const QString& origin, bool withProfileData) {
  QJsonObject payload = userPayload(user, origin);
  // The payload is built whole and the custom fields are taken out afterwards, so userPayload
  // needs no switch for them.
  if (!withProfileData) payload.remove(QStringLiteral("profile_data"));
  return payload;
}

void ownUser(Call& call) {
  const World& world = call.state.world;
  const User* user = world.user(call.user());
  // Stays -1 for a user who has received no message. An entry in a message's flags is what marks
  // the user as a recipient.
  qint64 maxMessageId = -1;
  for (const auto& [id, message] : world.messages) {
    if (message.flags.count(user->id)) maxMessageId = std::max(maxMessageId, id);
  }
  QJsonObject answer = userPayload(*user, call.baseUrl());
  answer.insert(QStringLiteral("max_message_id"), maxMessageId);
  call.success(answer);
}

void listUsers(Call& call) {
  const World& world = call.state.world;
  // Read but not used: the payload is the same for both values.
  call.params.boolean(QStringLiteral("client_gravatar"), true);
  const bool withProfileData = call.params.boolean(QStringLiteral("include_custom_profile_fields"), false);
  QJsonArray members;
  if (const auto ids = call.params.optJson(QStringLiteral("user_ids"))) {
    if (!ids->isArray()) throw ApiError::badRequest(QStringLiteral("user_ids is not a list"));
    // The answer follows the order of the asked ids and repeats an id given twice. One unknown id
    // fails the whole request.
    for (const QJsonValue& id : ids->toArray()) {
      const User* user = id.isDouble() ? world.user(id.toInteger()) : nullptr;
      if (!user) {
        // QJsonDocument cannot hold a bare value, so the id is wrapped in an array and the
        // brackets are cut off again: ["x"] is reported as "x", with its quotes.
        throw ApiError::badRequest(QStringLiteral("Invalid user ID: %1")
                                       .arg(QString::fromUtf8(QJsonDocument(QJsonArray{id}).toJson(QJsonDocument::Compact)).mid(1).chopped(1)));
      }
      members.append(userObject(*user, call.baseUrl(), withProfileData));
    }
  } else {
    for (const auto& [id, user] : world.users) members.append(userObject(user, call.baseUrl(), withProfileData));
  }
  call.success(QJsonObject{{QStringLiteral("members"), members}});
}

void getUser(Call& call) {
  const User& user = userById(call.state.world, QString::fromStdString(call.req.matches[1].str()));
  const bool withProfileData = call.params.boolean(QStringLiteral("include_custom_profile_fields"), false);
  call.success(QJsonObject{{QStringLiteral("user"), userObject(user, call.baseUrl(), withProfileData)}});
}

// The status object: only the parts that are set.
QJsonObject statusObject(const UserStatus& status) {
  QJsonObject out;
  if (!status.statusText.isEmpty()) out.insert(QStringLiteral("status_text"), status.statusText);
  // The three emoji fields go together, and the name decides: without it neither code nor type is
  // given.
  if (!status.emojiName.isEmpty()) {
    out.insert(QStringLiteral("emoji_name"), status.emojiName);
    out.insert(QStringLiteral("emoji_code"), status.emojiCode);
    out.insert(QStringLiteral("reaction_type"), status.reactionType);
  }
  return out;
}

void getUserStatus(Call& call) {
  const World& world = call.state.world;
  // The request came with feature level 262; older servers have no such path.
  if (world.realm.featureLevel < 262) throw ApiError(404, QStringLiteral("BAD_REQUEST"), QStringLiteral("Not Found"));
  const User& user = userById(world, QString::fromStdString(call.req.matches[1].str()));
  const auto it = world.userStatuses.find(user.id);
  // A user without a stored status and one whose status was cleared both get an empty object.
  call.success(QJsonObject{{QStringLiteral("status"), it == world.userStatuses.end() ? QJsonObject() : statusObject(it->second)}});
}

void updateOwnStatus(Call& call) {
  World& world = call.state.world;
  const auto statusText = call.params.optStr(QStringLiteral("status_text"));
  const auto emojiName = call.params.optStr(QStringLiteral("emoji_name"));
  const auto emojiCode = call.params.optStr(QStringLiteral("emoji_code"));
  const auto reactionType = call.params.optStr(QStringLiteral("reaction_type"));
  // The value of "away" is not stored, but its presence counts as a new value below. A request
  // with nothing else succeeds and sends an event that holds only the user.
  if (call.params.has(QStringLiteral("away"))) call.params.boolean(QStringLiteral("away"), false);
  if (!statusText && !emojiName && !emojiCode && !reactionType && !call.params.has(QStringLiteral("away"))) {
    throw ApiError::badRequest(QStringLiteral("Client did not pass any new values."));
  }
  if (statusText && statusText->trimmed().size() > kMaxStatusTextLength) {
    throw ApiError::badRequest(QStringLiteral("status_text is too long (limit: %1 characters)").arg(kMaxStatusTextLength));
  }

  // Creates an empty row for a first status. The errors below are thrown before any field is
  // assigned, so a refused request leaves at most an empty row, which reads like none.
  UserStatus& status = world.userStatuses[call.user()];
  // The event gets only the parts this request sets, so clients must leave the others as they are.
  QJsonObject event{{QStringLiteral("type"), QStringLiteral("user_status")}, {QStringLiteral("user_id"), call.user()}};
  if (emojiName) {
    QString code = emojiCode.value_or(QString());
    // The code is looked up only when the client left it out. A code that was sent is stored as
    // given, without comparing it with the name.
    if (!emojiName->isEmpty() && code.isEmpty()) {
      for (const EmojiEntry& entry : world.emoji) {
        if (entry.names.contains(*emojiName)) code = entry.code;
      }
      if (code.isEmpty()) throw ApiError::badRequest(QStringLiteral("Emoji '%1' does not exist").arg(*emojiName));
    }
    status.emojiName = *emojiName;
    // An empty emoji name clears all three fields, and the event carries them as empty strings so
    // that clients clear them too.
    status.emojiCode = emojiName->isEmpty() ? QString() : code;
    status.reactionType = emojiName->isEmpty() ? QString() : reactionType.value_or(QStringLiteral("unicode_emoji"));
    event.insert(QStringLiteral("emoji_name"), status.emojiName);
    event.insert(QStringLiteral("emoji_code"), status.emojiCode);
    event.insert(QStringLiteral("reaction_type"), status.reactionType);
  } else if (emojiCode && !emojiCode->isEmpty()) {
    throw ApiError::badRequest(QStringLiteral("Client must pass emoji_name if they pass either emoji_code or reaction_type."));
  }
  if (statusText) {
    status.statusText = statusText->trimmed();
    event.insert(QStringLiteral("status_text"), status.statusText);
  }
  call.state.pushToAll(event);
  call.success();
}

// The presence of one client in the server's legacy shape; only "active" or "idle".
QJsonObject legacyPresence(const PresenceRecord& record) {
  // Compares the two stored times with each other, not with the clock. Last connected at 1000, a
  // user last active at 860 is "active" with timestamp 860; at 859 they are "idle" with timestamp
  // 1000. Whoever reads the answer must judge from the timestamp whether the user is still online.
  const bool active = record.lastActive + kOfflineThresholdSeconds >= record.lastConnected;
  return QJsonObject{{QStringLiteral("client"), QStringLiteral("website")},
                     {QStringLiteral("status"), active ? QStringLiteral("active") : QStringLiteral("idle")},
                     {QStringLiteral("timestamp"), active ? record.lastActive : record.lastConnected},
                     {QStringLiteral("pushable"), false}};
}

// Only one client is kept per user, so "aggregated" repeats "website" without its "pushable"
// field.
QJsonObject userPresence(const PresenceRecord& record) {
  const QJsonObject website = legacyPresence(record);
  QJsonObject aggregated = website;
  aggregated.remove(QStringLiteral("pushable"));
  return QJsonObject{{QStringLiteral("aggregated"), aggregated}, {QStringLiteral("website"), website}};
}

void getUserPresence(Call& call) {
  const World& world = call.state.world;
  const QString target = QString::fromStdString(call.req.matches[1].str());
  const User& user = userByIdOrEmail(world, target);
  const auto it = world.presences.find(user.id);
  if (it == world.presences.end()) throw ApiError::badRequest(QStringLiteral("No presence data for %1").arg(target));
  call.success(QJsonObject{{QStringLiteral("presence"), userPresence(it->second)}});
}

// Presences of the organization, keyed by e-mail address (or by id when slim).
QJsonObject legacyPresences(const World& world, bool slim) {
  QJsonObject out;
  for (const auto& [userId, record] : world.presences) {
    const User* user = world.user(userId);
    // Deactivated users are left out, as are records whose user is no longer in the world.
    if (!user || !user->isActive) continue;
    out.insert(slim ? QString::number(userId) : user->email, userPresence(record));
  }
  return out;
}

void getRealmPresence(Call& call) {
  call.success(QJsonObject{{QStringLiteral("server_timestamp"), preciseNow()},
                           {QStringLiteral("presences"), legacyPresences(call.state.world, false)}});
}

void updateOwnPresence(Call& call) {
  State& state = call.state;
  World& world = state.world;
  const QString status = call.params.str(QStringLiteral("status"));
  if (status != QLatin1String("active") && status != QLatin1String("idle")) {
    throw ApiError::badRequest(QStringLiteral("Invalid status: %1").arg(status));
  }
  const bool pingOnly = call.params.boolean(QStringLiteral("ping_only"), false);
  call.params.boolean(QStringLiteral("new_user_input"), false);
  const bool slim = call.params.boolean(QStringLiteral("slim_presence"), false);
  const std::optional<qint64> lastUpdateId = call.params.optInteger(QStringLiteral("last_update_id"));

  const qint64 time = now();
  // Creates the row on a user's first report. A lastConnected of 0 marks such a row, which counts
  // as offline before, so the first report is a change.
  PresenceRecord& record = world.presences[call.user()];
  const bool wasOnline = record.lastConnected + kOfflineThresholdSeconds >= time;
  const QString before = record.lastConnected == 0 ? QString() : legacyPresence(record).value(QStringLiteral("status")).toString();
  // The new state is built in a copy because the tests below still need the old times.
  PresenceRecord next = record;
  next.lastConnected = time;
  if (status == QLatin1String("active")) next.lastActive = time;
  const QString after = legacyPresence(next).value(QStringLiteral("status")).toString();
  const bool changed = !wasOnline || before != after;
  // For a user who stays online with the same status, a report 30 seconds after the stored one
  // changes nothing, while one after 55 seconds is stored without an event. Coming online or
  // switching status is stored at once.
  if (changed || time - record.lastConnected >= kPresenceUpdateMinSeconds ||
      (status == QLatin1String("active") && time - record.lastActive >= kPresenceUpdateMinSeconds)) {
    // The number rises across all users, which lets a client ask for everything after the last one
    // it saw.
    next.updateId = ++world.lastPresenceUpdateId;
    record = next;
  }
  // A change alone already led to storing above, so record holds the new state when the event is
  // built from it.
  if (changed) {
    const User* user = world.user(call.user());
    state.pushToAll(QJsonObject{{QStringLiteral("type"), QStringLiteral("presence")},
                                {QStringLiteral("user_id"), user->id},
                                {QStringLiteral("email"), user->email},
                                {QStringLiteral("server_timestamp"), preciseNow()},
                                {QStringLiteral("presence"), QJsonObject{{QStringLiteral("website"), legacyPresence(record)}}}});
  }

  // A ping is recorded and announced like other reports; it only goes without the list of
  // presences.
  if (pingOnly) {
    call.success();
    return;
  }
  QJsonObject presences;
  if (lastUpdateId) {
    // Only what changed since the client's last answer, in the compact shape.
    for (const auto& [userId, other] : world.presences) {
      // Strictly newer rows only: a client that sends 7 gets the rows numbered 8 and up.
      if (other.updateId <= *lastUpdateId) continue;
      presences.insert(QString::number(userId), QJsonObject{{QStringLiteral("active_timestamp"), other.lastActive},
                                                            {QStringLiteral("idle_timestamp"), other.lastConnected}});
    }
  } else {
    // "slim_presence" matters only here; the answer to a last_update_id is keyed by user id in any
    // case.
    presences = legacyPresences(world, slim);
  }
  // The client sends this number back as last_update_id in its next report.
  call.success(QJsonObject{{QStringLiteral("presence_last_update_id"), world.lastPresenceUpdateId},
                           {QStringLiteral("server_timestamp"), preciseNow()},
                           {QStringLiteral("presences"), presences}});
}

}  // namespace

// The "\d+" patterns keep "/users/me" away from getUser. The presence route takes any single
// segment instead, because it also accepts an e-mail address.
void registerUserRoutes(Router& router) {
  router.api(Method::Get, "/users", listUsers);
  router.api(Method::Get, "/users/me", ownUser);
  router.api(Method::Get, "/users/(\\d+)", getUser);
  router.api(Method::Get, "/users/(\\d+)/status", getUserStatus);
  router.api(Method::Post, "/users/me/status", updateOwnStatus);
  router.api(Method::Get, "/users/([^/]+)/presence", getUserPresence);
  router.api(Method::Post, "/users/me/presence", updateOwnPresence);
  router.api(Method::Get, "/realm/presence", getRealmPresence);
}

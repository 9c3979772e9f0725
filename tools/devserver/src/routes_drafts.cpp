// Drafts: GET, POST "/drafts", PATCH and DELETE "/drafts/{id}". Drafts belong to
// the authorized user; each change is also sent as a "drafts" event.

#include "router.h"
#include "state.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {

// Keeps the drafts of all users in one map, world.drafts, keyed by draft id. Creating and editing
// pass their input through readDraft(), which returns a checked and normalised copy or throws, so
// the store changes only once the whole input has passed. Editing and deleting find their target
// through ownDraft(), which answers alike for an absent draft and another user's. After a change
// the handler pushes an event to the user and then answers.
ApiError draftMissing() { return ApiError(404, QStringLiteral("BAD_REQUEST"), QStringLiteral("Draft does not exist")); }

// The owner's id is left out, as lists and events go to that owner alone.
QJsonObject draftJson(const StoredDraft& draft) {
  QJsonArray to;
  for (qint64 id : draft.to) to.append(id);
  return QJsonObject{
      {QStringLiteral("id"), draft.id},
      {QStringLiteral("type"), draft.type},
      {QStringLiteral("to"), to},
      {QStringLiteral("topic"), draft.topic},
      {QStringLiteral("content"), draft.content},
      {QStringLiteral("timestamp"), draft.timestamp},
  };
}

// Reads and checks one draft object as the chat server does; `where` names it in errors.
StoredDraft readDraft(const World& world, qint64 userId, const QJsonValue& value, const QString& where) {
  if (!value.isObject()) throw ApiError::badRequest(QStringLiteral("%1 is not a dict").arg(where));
  const QJsonObject object = value.toObject();
  // Missing and wrongly typed fields get different errors, such as drafts[1]["topic"] is missing.
  const auto text = [&](const char* key) {
    const QJsonValue v = object.value(QLatin1String(key));
    if (v.isUndefined()) throw ApiError::badRequest(QStringLiteral("%1[\"%2\"] is missing").arg(where, QLatin1String(key)));
    if (!v.isString()) throw ApiError::badRequest(QStringLiteral("%1[\"%2\"] is not a string").arg(where, QLatin1String(key)));
    return v.toString();
  };
  StoredDraft draft;
  draft.userId = userId;
  draft.type = text("type");
  if (draft.type != QLatin1String("") && draft.type != QLatin1String("stream") && draft.type != QLatin1String("private")) {
    throw ApiError::badRequest(QStringLiteral("Invalid %1[\"type\"]").arg(where));
  }
  const QJsonValue to = object.value(QStringLiteral("to"));
  if (!to.isArray()) throw ApiError::badRequest(QStringLiteral("%1[\"to\"] is not a list").arg(where));
  for (const QJsonValue& id : to.toArray()) {
    // JSON has one number type, so integers are told by their value: 3.0 passes and 3.5 is
    // refused.
    if (!id.isDouble() || id.toDouble() != std::trunc(id.toDouble())) {
      throw ApiError::badRequest(QStringLiteral("%1[\"to\"] is not a list of integers").arg(where));
    }
    draft.to.append(id.toInteger());
  }
  draft.topic = text("topic");
  draft.content = text("content");
  // Runs before the topic is cleared below, so a null character in the topic refuses a private
  // draft too.
  if (draft.topic.contains(QChar(0)) || draft.content.contains(QChar(0))) {
    throw ApiError::badRequest(QStringLiteral("Content must not contain null bytes"));
  }
  const QJsonValue timestamp = object.value(QStringLiteral("timestamp"));
  if (timestamp.isUndefined() || timestamp.isNull()) {
    draft.timestamp = QDateTime::currentSecsSinceEpoch();
  } else if (!timestamp.isDouble() || timestamp.toDouble() < 0) {
    // A timestamp that is not a number gets this same message.
    throw ApiError::badRequest(QStringLiteral("Timestamp must not be negative."));
  } else {
    // The cast cuts off a fraction, so 12.9 is stored as 12; toInteger() would have given 0.
    draft.timestamp = qint64(timestamp.toDouble());
  }

  if (draft.type == QLatin1String("stream")) {
    if (draft.to.size() != 1) throw ApiError::badRequest(QStringLiteral("Must specify exactly 1 channel ID for channel messages"));
    const Stream* stream = world.stream(draft.to.first());
    // A private channel the user is not subscribed to gets the same error as one that does not
    // exist, so the answer does not reveal it.
    if (!stream || (stream->inviteOnly && !stream->subscribers.contains(userId))) {
      throw ApiError::badRequest(QStringLiteral("Invalid channel ID"));
    }
  } else if (draft.type == QLatin1String("private")) {
    for (qint64 id : draft.to) {
      if (!world.user(id)) throw ApiError::badRequest(QStringLiteral("Invalid user ID %1").arg(id));
    }
    // std::unique removes only neighbouring duplicates, hence the sort first: 9, 4, 9 becomes 4,
    // 9, 9 and then 4, 9. An empty list is allowed here.
    std::sort(draft.to.begin(), draft.to.end());
    draft.to.erase(std::unique(draft.to.begin(), draft.to.end()), draft.to.end());
    draft.topic.clear();
  } else {
    // Without a stream or private type, recipients and topic are dropped even though they had to
    // be well formed.
    draft.to.clear();
    draft.topic.clear();
  }
  return draft;
}

void notify(Call& call, const QJsonObject& event) { call.state.pushToUser(call.user(), event); }

// The result refers to the map's own element: writing to it changes the store, and it dies when
// the draft is erased.
StoredDraft& ownDraft(Call& call) {
  const qint64 id = std::stoll(call.req.matches[1].str());
  const auto it = call.state.world.drafts.find(id);
  if (it == call.state.world.drafts.end() || it->second.userId != call.user()) throw draftMissing();
  return it->second;
}

void listDrafts(Call& call) {
  // Pointers into the map avoid copying the drafts; they hold because nothing changes the map
  // while the list is built.
  QList<const StoredDraft*> own;
  for (const auto& [id, draft] : call.state.world.drafts) {
    if (draft.userId == call.user()) own.append(&draft);
  }
  // Oldest first; the stable sort keeps the map's order for drafts with equal timestamps.
  std::stable_sort(own.begin(), own.end(), [](const StoredDraft* a, const StoredDraft* b) { return a->timestamp < b->timestamp; });
  QJsonArray drafts;
  for (const StoredDraft* draft : own) drafts.append(draftJson(*draft));
  call.success({{QStringLiteral("count"), drafts.size()}, {QStringLiteral("drafts"), drafts}});
}

// All drafts are checked before any is stored.
void createDrafts(Call& call) {
  World& world = call.state.world;
  // An absent parameter counts as an empty list, which succeeds with no ids and sends no event.
  const QJsonValue list = call.params.optJson(QStringLiteral("drafts")).value_or(QJsonArray());
  if (!list.isArray()) throw ApiError::badRequest(QStringLiteral("drafts is not a list"));
  QList<StoredDraft> drafts;
  const QJsonArray array = list.toArray();
  for (qsizetype i = 0; i < array.size(); ++i) {
    drafts.append(readDraft(world, call.user(), array.at(i), QStringLiteral("drafts[%1]").arg(i)));
  }
  QJsonArray ids;
  QJsonArray created;
  for (StoredDraft& draft : drafts) {
    // Ids are taken after all checks, so a refused request uses none up. The loop works by
    // reference, which lets draftJson() below see the new id.
    draft.id = world.nextDraftId++;
    world.drafts[draft.id] = draft;
    ids.append(draft.id);
    created.append(draftJson(draft));
  }
  if (!created.isEmpty()) {
    notify(call, {{QStringLiteral("type"), QStringLiteral("drafts")}, {QStringLiteral("op"), QStringLiteral("add")},
                  {QStringLiteral("drafts"), created}});
  }
  call.success({{QStringLiteral("ids"), ids}});
}

void editDraft(Call& call) {
  StoredDraft& stored = ownDraft(call);
  // The draft is replaced as a whole, not merged: leaving out "topic" is an error, and leaving out
  // "timestamp" sets it to now.
  StoredDraft edited = readDraft(call.state.world, call.user(), call.params.json(QStringLiteral("draft")), QStringLiteral("draft"));
  // readDraft() does not fill in the id, so it must be carried over or the stored draft would no
  // longer match its map key.
  edited.id = stored.id;
  stored = edited;
  notify(call, {{QStringLiteral("type"), QStringLiteral("drafts")}, {QStringLiteral("op"), QStringLiteral("update")},
                {QStringLiteral("draft"), draftJson(stored)}});
  call.success();
}

void deleteDraft(Call& call) {
  // Copied by value, because the erase destroys the draft that ownDraft() refers to while the
  // event still needs the id.
  const qint64 id = ownDraft(call).id;
  call.state.world.drafts.erase(id);
  notify(call, {{QStringLiteral("type"), QStringLiteral("drafts")}, {QStringLiteral("op"), QStringLiteral("remove")},
                {QStringLiteral("draft_id"), id}});
  call.success();
}

}  // namespace

// In the two patterns with an id, it has to stay the first group, as ownDraft() reads matches[1].
void registerDraftRoutes(Router& router) {
  router.api(Method::Get, "/drafts", listDrafts);
  router.api(Method::Post, "/drafts", createDrafts);
  router.api(Method::Patch, "/drafts/(\\d+)", editDraft);
  router.api(Method::Delete, "/drafts/(\\d+)", deleteDraft);
}

#pragma once

#include <optional>

// Changes that reach clients as events, in the chat server's documented shapes.
// Each function changes the world where the change has a server side, then puts
// the event on the queues of the users it concerns (only queues registered for
// its type take it). Call with the state lock held. Unknown users, messages or
// channels throw std::invalid_argument.

#include "state.h"

#include <QJsonValue>
#include <QList>
#include <QString>

// "typing": to every participant of the conversation (or subscriber of the
// channel) but the sender.
void sendTyping(State& state, qint64 senderId, bool start, const MessageTarget& target);

// "presence": to everyone but the user. status is "active" or "idle".
void sendPresence(State& state, qint64 userId, const QString& status, qint64 timestamp);

// "reaction": adds or removes the user's reaction; to everyone who has the message.
void sendReaction(State& state, qint64 messageId, qint64 userId, bool add, const QString& emojiName,
                  const QString& emojiCode, const QString& reactionType);

// "update_message_flags": the user's flag on these messages (all of the user's
// messages when `all`); to that user.
void sendMessageFlags(State& state, qint64 userId, bool add, const QString& flag, QList<qint64> messageIds,
                      bool all);

// "update_message": new content (rendered HTML, and its source text); to everyone
// who has the message, each with their flags.
void sendMessageEdit(State& state, qint64 messageId, qint64 editorId, const QString& renderedContent,
                     const QString& rawContent);

// "delete_message": removes the message; to everyone who had it.
void sendMessageDeletion(State& state, qint64 messageId);

// "subscription" add / remove for the user, "peer_add" / "peer_remove" for the
// channel's other subscribers.
void sendSubscriptionAdd(State& state, qint64 userId, qint64 streamId);
void sendSubscriptionRemove(State& state, qint64 userId, qint64 streamId);
// "subscription" update of one property of the user's subscription, kept; to that user.
void sendSubscriptionUpdate(State& state, qint64 userId, qint64 streamId, const QString& property,
                            const QJsonValue& value);

// "user_topic": stores the user's visibility policy of a topic; to that user.
void sendUserTopic(State& state, qint64 userId, qint64 streamId, const QString& topicName, int visibilityPolicy);

// "realm_user" update of a user's full name or activity; to everyone. Below feature
// level 222 a deactivation is a "remove" and a reactivation an "add" of the whole
// user (its avatar address made absolute with `origin`).
void sendRealmUserUpdate(State& state, qint64 userId, const std::optional<QString>& fullName,
                         std::optional<bool> isActive = std::nullopt, const QString& origin = QString());

// A new user of the organization (the next id, a member): "realm_user" add of the
// whole user to everyone; gives the id.
qint64 sendRealmUserAdd(State& state, const QString& email, const QString& fullName, const QString& origin);

// The emoji the organization added as "realm_emoji" lists them: {id: {id, name,
// source_url, still_url, deactivated, author_id}}; source_url is a path on the server.
QJsonObject realmEmojiPayload(const World& world);

// "realm_emoji" update with the whole list, after adding an emoji (its name must be
// free) or deactivating the active one of that name; to everyone.
void sendRealmEmojiAdd(State& state, qint64 authorId, const QString& name);
void sendRealmEmojiRemove(State& state, const QString& name);

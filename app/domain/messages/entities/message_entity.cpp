/*
 * Reads a chat message from JSON, writes it back, and derives from its fields what is shown of it:
 * title, body, call name, grouped reactions and a quote for forwarding. The derived values are
 * worked out anew on each call and nothing is cached, so a changed field shows at the next call.
 * Equality compares reactions by identity, so two parses of one JSON text are unequal as soon as
 * it holds a reaction, while copies stay equal.
 */
#include "domain/messages/entities/message_entity.h"

#include "core/json/json_reader.h"
#include "core/json/json_text_form.h"
#include "core/utils/conversions.h"
#include "core/utils/whole_number.h"

#include <QJsonArray>

#include <algorithm>
#include <stdexcept>

namespace {

QJsonValue orNull(const std::optional<QString>& value) {
  return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

}  // namespace

MessageEntity MessageEntity::fromJson(const QJsonObject& json) {
  const JsonReader reader(json);
  MessageEntity message;
  message.id = wholeNumber(reader, QStringLiteral("id"));
  message.isMeMessage = reader.boolean(QStringLiteral("is_me_message"));
  // Anything but a string, null included, leaves the avatar unset rather than failing the whole
  // message.
  if (const auto avatar = json.value(QStringLiteral("avatar_url")); avatar.isString()) {
    message.avatarUrl = avatar.toString();
  }
  message.content = reader.str(QStringLiteral("content"));
  message.senderId = wholeNumber(reader, QStringLiteral("sender_id"));
  message.senderFullName = reader.str(QStringLiteral("sender_full_name"));
  message.displayRecipient = DisplayRecipient::fromJson(json.value(QStringLiteral("display_recipient")),
                                                        reader.keyPath(QStringLiteral("display_recipient")));
  // A missing or non-array value leaves flags unset, which equality and toJson keep apart from an
  // empty list: the first is written as null, the second as [].
  if (const auto flags = json.value(QStringLiteral("flags")); flags.isArray()) {
    QStringList texts;
    for (const auto& flag : flags.toArray()) texts.append(jsonTextForm(flag, QStringLiteral("null")));
    message.flags = texts;
  }
  message.type = messageTypeFromJson(reader.str(QStringLiteral("type")));
  message.streamId = wholeNumber(json.value(QStringLiteral("stream_id")));
  message.subject = reader.str(QStringLiteral("subject"));
  message.timestamp = wholeNumber(reader, QStringLiteral("timestamp"));
  if (const auto reactions = json.value(QStringLiteral("reactions")); reactions.isArray()) {
    const JsonArrayReader array(reactions.toArray(), reader.keyPath(QStringLiteral("reactions")));
    message.reactions.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
      message.reactions.append(ReactionEntity::fromJson(array.object(i).json(), array.indexPath(i)));
    }
  }
  message.recipientId = wholeNumber(reader, QStringLiteral("recipient_id"));
  message.lastEditTimestamp = wholeNumber(json.value(QStringLiteral("last_edit_timestamp")));
  return message;
}

QJsonObject MessageEntity::toJson() const {
  QJsonArray reactionArray;
  for (const auto& reaction : reactions) reactionArray.append(reaction.toJson());
  QJsonObject json{
      {QStringLiteral("id"), id},
      {QStringLiteral("is_me_message"), isMeMessage},
      {QStringLiteral("avatar_url"), orNull(avatarUrl)},
      {QStringLiteral("content"), content},
      {QStringLiteral("sender_id"), senderId},
      {QStringLiteral("sender_full_name"), senderFullName},
      {QStringLiteral("display_recipient"), displayRecipient.toJson()},
      {QStringLiteral("flags"), flags ? QJsonValue(QJsonArray::fromStringList(*flags)) : QJsonValue(QJsonValue::Null)},
      {QStringLiteral("type"), messageTypeTable().toWire(type)},
      {QStringLiteral("stream_id"), streamId ? QJsonValue(*streamId) : QJsonValue(QJsonValue::Null)},
      {QStringLiteral("subject"), subject},
      {QStringLiteral("timestamp"), timestamp},
      {QStringLiteral("reactions"), reactionArray},
      {QStringLiteral("recipient_id"), recipientId},
  };
  if (lastEditTimestamp) json.insert(QStringLiteral("last_edit_timestamp"), *lastEditTimestamp);
  return json;
}

QString MessageEntity::shownContent() const {
  static const QString mePrefix = QStringLiteral("<p>/me ");
  // Raw Markdown lacks the "<p>" and comes back unchanged, as does a message with no sender name
  // to put in.
  if (!isMeMessage || senderFullName.isEmpty() || !content.startsWith(mePrefix)) return content;
  // The prefix has 7 characters and mid(6) keeps its closing space, so "<p>/me waves</p>" from Ann
  // gives "<p>Ann waves</p>". The name is plain text going into HTML, hence the escaping.
  return QStringLiteral("<p>") + senderFullName.toHtmlEscaped() + content.mid(mePrefix.size() - 1);
}

MessageEntity MessageEntity::fake(std::optional<QString> content, bool isMe) {
  MessageEntity message;
  message.id = -1;
  message.isMeMessage = isMe;
  message.content = content.value_or(QStringLiteral("Loading..."));
  message.senderId = isMe ? 999 : 123;
  message.senderFullName = isMe ? QStringLiteral("You") : QStringLiteral("Sender");
  // Recipient and type must both say stream, or displayTitle() would throw on the placeholder.
  message.displayRecipient = StreamDisplayRecipient{QStringLiteral("General")};
  message.flags = QStringList();
  message.type = MessageType::stream;
  message.subject = QStringLiteral("Loading...");
  message.timestamp = QDateTime::currentSecsSinceEpoch();
  message.recipientId = -1;
  return message;
}

MessageEntity MessageEntity::copyWith(const Changes& changes) const {
  MessageEntity copy = *this;
  // An unset change means keep, so a copy cannot turn avatarUrl, flags or lastEditTimestamp back
  // to none. A set but empty list does replace the old one, which is how flags or reactions are
  // cleared.
  if (changes.avatarUrl) copy.avatarUrl = changes.avatarUrl;
  if (changes.content) copy.content = *changes.content;
  if (changes.flags) copy.flags = changes.flags;
  if (changes.reactions) copy.reactions = *changes.reactions;
  if (changes.lastEditTimestamp) copy.lastEditTimestamp = changes.lastEditTimestamp;
  if (changes.isMeMessage) copy.isMeMessage = *changes.isMeMessage;
  return copy;
}

namespace {

// A flag's presence; the length is compared first, as most flags differ in it. The
// characters are compared here: every message of a page asks, and flags are short.
bool hasFlag(const std::optional<QStringList>& flags, QLatin1StringView name) {
  if (!flags) return false;
  const qsizetype length = name.size();
  for (const QString& flag : *flags) {
    if (flag.size() != length) continue;
    const QChar* text = flag.constData();
    qsizetype i = 0;
    while (i < length && text[i].unicode() == uchar(name.data()[i])) ++i;
    // The index gets this far only if every character matched: "reed" against "read" stops at 2.
    if (i == length) return true;
  }
  return false;
}

}  // namespace

bool MessageEntity::isUnread() const {
  // A message whose flags are unset counts as unread too, since hasFlag finds nothing there.
  return !hasFlag(flags, QLatin1StringView("read"));
}

bool MessageEntity::isMentioned() const {
  return hasFlag(flags, QLatin1StringView("mentioned"));
}

QDateTime MessageEntity::messageDate() const {
  // The field holds seconds and Qt takes milliseconds: 60 becomes 60000.
  return QDateTime::fromMSecsSinceEpoch(timestamp * 1000);
}

QString MessageEntity::displayTitle() const {
  if (type == MessageType::stream) {
    if (!displayRecipient.isStream()) throw std::logic_error("a stream message whose recipient is not a stream");
    return displayRecipient.streamName();
  }
  if (!displayRecipient.isDirect()) throw std::logic_error("a direct message whose recipient is a stream");
  const auto& recipients = displayRecipient.recipients();
  // With up to two participants the title is the sender of this very message; with three it is
  // like "Ann, Bob, Eve", in the order of the list.
  if (recipients.size() <= 2) return senderFullName;
  QStringList names;
  names.reserve(recipients.size());
  for (const auto& recipient : recipients) names.append(recipient.fullName);
  return names.join(QStringLiteral(", "));
}

bool MessageEntity::isCall() const {
  // The link may stand anywhere in the text, so a message that merely quotes one counts as a call
  // as well.
  return content.contains(meetingLinkPrefix);
}

std::optional<QString> MessageEntity::callName() const {
  if (!isCall()) return std::nullopt;
  return extractMeetingName(content);
}

QList<ReactionDetails> MessageEntity::aggregatedReactions() const {
  QList<ReactionDetails> details;
  for (const auto& reaction : reactions) {
    // Entries match by name alone, and the code and type come from the first reaction with that
    // name. Smile by user 5, heart by 7 and smile by 9 give smile with count 2 and users 5 and 9,
    // then heart with count 1 and user 7.
    auto it = std::find_if(details.begin(), details.end(),
                           [&](const ReactionDetails& entry) { return entry.emojiName == reaction.emojiName(); });
    if (it == details.end()) {
      details.append(
          ReactionDetails{1, reaction.emojiName(), reaction.emojiCode(), {reaction.userId()}, reaction.reactionType()});
    } else {
      it->count += 1;
      it->userIds.append(reaction.userId());
    }
  }
  return details;
}

QString MessageEntity::makeForwardedContent() const {
  // The fence is longer than any run of backticks inside, so a code block in the
  // content cannot close the quote early.
  qsizetype longest = 0;
  qsizetype run = 0;
  for (const QChar c : content) {
    run = c == u'`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  // Three backticks are the shortest fence Markdown accepts. A longest run of 2 inside still gives
  // 3, while a run of 3 gives 4.
  const QString fence(std::max<qsizetype>(3, longest + 1), u'`');
  return QStringLiteral("@_**") + senderFullName + QStringLiteral("**\n") + fence + QStringLiteral("quote\n") +
         content + QStringLiteral("\n") + fence;
}

// A sender's new name does not make a message unequal. Direct recipients compare by user id alone,
// so their names and emails do not count either.
bool operator==(const MessageEntity& a, const MessageEntity& b) {
  return a.id == b.id && a.isMeMessage == b.isMeMessage && a.avatarUrl == b.avatarUrl && a.content == b.content &&
         a.senderId == b.senderId && a.displayRecipient == b.displayRecipient && a.flags == b.flags &&
         a.type == b.type && a.streamId == b.streamId && a.subject == b.subject && a.timestamp == b.timestamp &&
         a.reactions == b.reactions && a.recipientId == b.recipientId && a.lastEditTimestamp == b.lastEditTimestamp;
}

size_t qHash(const MessageEntity& message, size_t seed) noexcept {
  // Only fields that take part in equality.
  seed = qHashMulti(seed, message.id, message.content, message.timestamp, message.recipientId);
  if (message.flags) seed = qHashRange(message.flags->cbegin(), message.flags->cend(), seed);
  // Each reaction hashes the address of its shared data, which copies have in common, so equal
  // messages hash alike.
  return qHashRange(message.reactions.cbegin(), message.reactions.cend(), seed);
}

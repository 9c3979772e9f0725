/*
 * Checks what a message derives from its own fields: read and mention marks, title, grouped
 * reactions, call links, the quoted form for forwarding, and equality. Two builders supply a
 * channel message and a direct message, and the tests alter copies of them, so no state passes
 * from one test to the next. The type and the kind of recipient have to agree, because the title
 * depends on both and a mismatch throws. Equality is deliberately uneven: the sender's name is
 * ignored, recipients count by id, and reactions count by object identity.
 */
#include "domain/messages/entities/message_entity.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

RecipientEntity person(qint64 id, const char* name) {
  return RecipientEntity{id, QString::fromUtf8(name).toLower() + QStringLiteral("@example.com"),
                         QString::fromUtf8(name)};
}

// Returns a fresh message that is already read and has no avatar or reactions; tests override just
// the field they are about.
MessageEntity designChannelMessage() {
  return MessageEntity{
      .id = 501,
      .content = QStringLiteral("<p>Standup notes</p>"),
      .senderId = 7,
      .senderFullName = QStringLiteral("Ivan"),
      .displayRecipient = StreamDisplayRecipient{QStringLiteral("design")},
      .flags = QStringList{QStringLiteral("read")},
      .type = MessageType::stream,
      .streamId = 4,
      .subject = QStringLiteral("daily"),
      .timestamp = 1714557600,
      .recipientId = 40,
  };
}

// The sender is fixed as Anna with id 3, whatever recipients are passed. The list is taken by
// value so that it can be moved into the message.
MessageEntity directMessage(QList<RecipientEntity> recipients) {
  return MessageEntity{
      .id = 502,
      .content = QStringLiteral("<p>hi</p>"),
      .senderId = 3,
      .senderFullName = QStringLiteral("Anna"),
      .displayRecipient = DirectMessageRecipients{std::move(recipients)},
      .type = MessageType::private_,
      .subject = QString(),
      .timestamp = 1714557700,
      .recipientId = 41,
  };
}

}  // namespace

// Only the word "read" makes a message read, wherever it stands in the list, and absent flags
// count like an empty list. A mention is judged separately, so a message can be both read and
// mentioned.
TEST(MessageEntity, UnreadAndMentionMarks) {
  const struct {
    std::optional<QStringList> flags;
    bool unread;
    bool mentioned;
  } cases[] = {
      {std::nullopt, true, false},
      {QStringList(), true, false},
      {QStringList{QStringLiteral("read")}, false, false},
      {QStringList{QStringLiteral("mentioned")}, true, true},
      {QStringList{QStringLiteral("starred"), QStringLiteral("read"), QStringLiteral("mentioned")}, false, true},
  };
  for (const auto& c : cases) {
    MessageEntity message = designChannelMessage();
    message.flags = c.flags;
    SCOPED_TRACE(c.flags ? c.flags->join(QLatin1Char(',')).toStdString() : "absent");
    EXPECT_EQ(message.isUnread(), c.unread);
    EXPECT_EQ(message.isMentioned(), c.mentioned);
  }
}

TEST(MessageEntity, DisplayTitle) {
  EXPECT_EQ(designChannelMessage().displayTitle(), QStringLiteral("design"));
  // Three recipients make a group, whose title joins the names in list order, the sender's
  // included.
  const auto group = directMessage({person(3, "Anna"), person(7, "Ivan"), person(9, "Oleg")});
  EXPECT_EQ(group.displayTitle(), QStringLiteral("Anna, Ivan, Oleg"));
  // One-to-one: the sender's name, also when the sender is the user.
  EXPECT_EQ(directMessage({person(3, "Anna"), person(7, "Ivan")}).displayTitle(), QStringLiteral("Anna"));
  EXPECT_EQ(directMessage({person(3, "Anna")}).displayTitle(), QStringLiteral("Anna"));

  // Kind of recipient and type disagree.
  MessageEntity odd = designChannelMessage();
  // The recipient is still a stream here, so neither kind of title would be right; the mismatch is
  // reported as a logic_error instead of picking one.
  odd.type = MessageType::private_;
  EXPECT_THROW(odd.displayTitle(), std::logic_error);
  MessageEntity odd2 = group;
  odd2.type = MessageType::stream;
  EXPECT_THROW(odd2.displayTitle(), std::logic_error);

  // Accessors of the wrong kind of recipient.
  try {
    designChannelMessage().displayRecipient.recipients();
    // Reached only if the accessor did not throw. It records a failure without throwing, so the
    // catch below cannot swallow it.
    ADD_FAILURE();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "DisplayRecipient is not direct message");
  }
  try {
    group.displayRecipient.streamName();
    ADD_FAILURE();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "DisplayRecipient is not a stream");
  }
}

TEST(MessageEntity, AggregatedReactionsKeepFirstOccurrenceOrder) {
  MessageEntity message = designChannelMessage();
  // Grouping goes by emoji name: the third reaction has another code but still joins "thumbs_up".
  // The mixed order shows that groups appear where their name was first seen, not sorted by name
  // or count.
  message.reactions = {
      ReactionEntity(QStringLiteral("thumbs_up"), QStringLiteral("1f44d"), ReactionType::unicode, 1),
      ReactionEntity(QStringLiteral("heart"), QStringLiteral("2764"), ReactionType::unicode, 1),
      ReactionEntity(QStringLiteral("thumbs_up"), QStringLiteral("1f44d-other"), ReactionType::unicode, 2),
      ReactionEntity(QStringLiteral("zulip"), QStringLiteral("zulip"), ReactionType::zulip, 5),
      ReactionEntity(QStringLiteral("heart"), QStringLiteral("2764"), ReactionType::unicode, 3),
  };
  // Five reactions shrink to three groups, and each keeps its user ids in the order of the
  // reactions, for example 1 and 3 for "heart". The size check is an ASSERT because the indexing
  // below would run past a shorter list.
  const auto details = message.aggregatedReactions();
  ASSERT_EQ(details.size(), 3);
  EXPECT_EQ(details[0].emojiName, QStringLiteral("thumbs_up"));
  EXPECT_EQ(details[0].count, 2);
  EXPECT_EQ(details[0].emojiCode, QStringLiteral("1f44d"));  // the first reaction's code stays
  EXPECT_EQ(details[0].userIds, (QList<qint64>{1, 2}));
  EXPECT_EQ(details[1].emojiName, QStringLiteral("heart"));
  EXPECT_EQ(details[1].count, 2);
  EXPECT_EQ(details[1].userIds, (QList<qint64>{1, 3}));
  EXPECT_EQ(details[2].emojiName, QStringLiteral("zulip"));
  EXPECT_EQ(details[2].count, 1);
  EXPECT_TRUE(designChannelMessage().aggregatedReactions().isEmpty());
}

TEST(MessageEntity, CallsAndForwarding) {
  MessageEntity call = designChannelMessage();
  // Built from the entity's own prefix, so the test follows a change of meeting host. The call
  // name is what stands between that prefix and the closing quote of the href.
  call.content = QStringLiteral("<p><a href=\"") + MessageEntity::meetingLinkPrefix.toString() +
                 QStringLiteral("Design-Review-7\">Join the call</a></p>");
  EXPECT_TRUE(call.isCall());
  EXPECT_EQ(call.callName(), QStringLiteral("Design-Review-7"));

  // Another meeting host is an ordinary link.
  MessageEntity link = designChannelMessage();
  link.content = QStringLiteral("<p><a href=\"https://meet.example.com/Design\">call</a></p>");
  EXPECT_FALSE(link.isCall());
  // callName() returns an optional, and an ordinary link leaves it empty.
  EXPECT_FALSE(link.callName());

  // The sender is named on the first line, and the content goes unchanged between the opening
  // fence, marked "quote", and the closing one.
  EXPECT_EQ(designChannelMessage().makeForwardedContent(),
            QStringLiteral("@_**Ivan**\n```quote\n<p>Standup notes</p>\n```"));

  // The quote's fence outgrows every backtick run inside, so the content cannot end it.
  const struct {
    const char* content;
    // One backtick longer than the longest run in the content, but at least three. A run of two
    // still gives three, three gives four, and runs of five and three give six.
    const char* fence;
  } fences[] = {
      {"plain", "```"},
      {"``inline``", "```"},
      {"```\ncode\n```", "````"},
      {"a ````` b ``` c", "``````"},
  };
  for (const auto& row : fences) {
    MessageEntity quoted = designChannelMessage();
    quoted.content = QString::fromUtf8(row.content);
    const QString fence = QString::fromUtf8(row.fence);
    EXPECT_EQ(quoted.makeForwardedContent(),
              QStringLiteral("@_**Ivan**\n") + fence + QStringLiteral("quote\n") + quoted.content + u'\n' + fence)
        << row.content;
  }
}

TEST(MessageEntity, DateCopyFakeAndEquality) {
  const MessageEntity message = designChannelMessage();
  // The timestamp is in seconds and Qt counts milliseconds here. The cast comes before the
  // multiplication because the product does not fit a 32-bit int.
  EXPECT_EQ(message.messageDate().toMSecsSinceEpoch(), qint64(1714557600) * 1000);
  EXPECT_EQ(message.messageDate().timeSpec(), Qt::LocalTime);

  // copyWith changes only what it is given; an empty argument keeps the old value.
  const ReactionEntity heart(QStringLiteral("heart"), QStringLiteral("2764"), ReactionType::unicode, 9);
  // The inner braces form the list and the outer ones the optional around it.
  const MessageEntity edited = message.copyWith({.content = QStringLiteral("<p>edited</p>"), .reactions = {{heart}}});
  EXPECT_EQ(edited.content, QStringLiteral("<p>edited</p>"));
  EXPECT_EQ(edited.reactions, QList<ReactionEntity>{heart});
  EXPECT_EQ(edited.flags, message.flags);
  EXPECT_EQ(edited.avatarUrl, message.avatarUrl);
  // An empty list that is passed explicitly clears the reactions, unlike an omitted argument,
  // which would keep the heart.
  EXPECT_EQ(edited.copyWith({.content = message.content, .reactions = QList<ReactionEntity>()}), message);
  EXPECT_EQ(message.copyWith({}), message);

  // Equality ignores the sender's name, and so does the hash.
  MessageEntity renamed = message;
  renamed.senderFullName = QStringLiteral("Ivan Orlov");
  EXPECT_EQ(renamed, message);
  // Values that compare equal must hash equally, or lookups in a QHash or QSet would miss them;
  // the hash therefore has to leave out the name too.
  EXPECT_EQ(qHash(renamed), qHash(message));
  MessageEntity other = message;
  other.subject = QStringLiteral("weekly");
  EXPECT_NE(other, message);
  // Starts again from the original, so that the changed subject cannot be what makes the next
  // comparison differ.
  other = message;
  // Absent flags are not the same as the list with "read".
  other.flags = std::nullopt;
  EXPECT_NE(other, message);

  // Reactions are equal only as the same objects.
  const ReactionEntity twin(QStringLiteral("heart"), QStringLiteral("2764"), ReactionType::unicode, 9);
  // Both sides hold copies of the same heart, so copying a reaction keeps its identity. The twin
  // below has identical values but was constructed separately, and so it differs.
  EXPECT_EQ(message.copyWith({.reactions = {{heart}}}), edited.copyWith({.content = message.content}));
  EXPECT_NE(message.copyWith({.reactions = {{twin}}}), edited.copyWith({.content = message.content}));

  // Recipients are equal by user id alone.
  EXPECT_EQ(directMessage({person(3, "Anna")}), directMessage({RecipientEntity{3, QString(), QString()}}));

  // Taken before the placeholder is made, so that its timestamp can be checked between two clock
  // readings instead of against an exact second.
  const qint64 before = QDateTime::currentSecsSinceEpoch();
  const MessageEntity placeholder = MessageEntity::fake();
  EXPECT_EQ(placeholder.id, -1);
  EXPECT_EQ(placeholder.content, QStringLiteral("Loading..."));
  EXPECT_EQ(placeholder.senderId, 123);
  EXPECT_EQ(placeholder.senderFullName, QStringLiteral("Sender"));
  EXPECT_EQ(placeholder.displayTitle(), QStringLiteral("General"));
  EXPECT_EQ(placeholder.flags, QStringList());
  // The placeholder has a stream title, "General", but no stream id, so code that shows it cannot
  // count on one.
  EXPECT_FALSE(placeholder.streamId);
  EXPECT_EQ(placeholder.subject, QStringLiteral("Loading..."));
  EXPECT_GE(placeholder.timestamp, before);
  EXPECT_LE(placeholder.timestamp, QDateTime::currentSecsSinceEpoch());
  // The second argument switches the sender from 123, "Sender", to 999, "You", and sets
  // isMeMessage; the first replaces the loading text.
  const MessageEntity mine = MessageEntity::fake(QStringLiteral("Sending"), true);
  EXPECT_TRUE(mine.isMeMessage);
  EXPECT_EQ(mine.senderId, 999);
  EXPECT_EQ(mine.senderFullName, QStringLiteral("You"));
  EXPECT_EQ(mine.content, QStringLiteral("Sending"));
}

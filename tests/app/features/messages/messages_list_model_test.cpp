// The message list's rows: derived values from neighbours, the diff of new
// message lists, the page-load guard, the initial position, menu placement.

#include "features/messages/messages_list_model.h"
#include "features/messages/messages_list_rules.h"
#include "features/messages/messages_select_cubit.h"
#include "core/widgets/message/html/message_spoken_text.h"
#include "features/messenger/message_preview.h"
#include "domain/all_chats/entities/chat_entity.h"
#include "i18n/locale_settings.h"

#include "../chat/conversation_fakes.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QAbstractItemModelTester>
#include "core/async/signal_wait.h"
#include <QSignalSpy>
#include <QTest>

using conversation_testing::channelMessage;
using message_list::MessageUIOrder;

namespace {

// Local time on 10 January 2024 (or a day given).
qint64 at(int day, int hour, int minute = 0) {
  // Built without a time zone, so it is local time, as are the times and day labels the model
  // shows; the expectations then do not depend on the zone the tests run in. at(10, 9, 1) is 09:01
  // on 10 January, in seconds since the epoch.
  return QDateTime(QDate(2024, 1, day), QTime(hour, minute)).toSecsSinceEpoch();
}

MessageEntity message(qint64 id, qint64 sender, qint64 timestamp, const QString& topic = QStringLiteral("t"),
                      std::optional<QStringList> flags = QStringList{QStringLiteral("read")}) {
  // Read unless the caller passes flags; std::nullopt makes an unread message in the tests below.
  // The content depends on the id alone, so building the same message twice gives equal values and
  // the model's diff sees no change.
  MessageEntity m = channelMessage(id, QStringLiteral("general"), topic, sender);
  m.timestamp = timestamp;
  m.flags = flags;
  m.content = QStringLiteral("<p>message %1</p>").arg(id);
  return m;
}

QList<qint64> rowIds(const MessagesListModel& model) {
  QList<qint64> out;
  // Row 0 is the newest message, so the ids come out newest first, the reverse of the lists handed
  // to setMessages().
  for (int i = 0; i < model.rowCount(); ++i) out.append(model.idAt(i));
  return out;
}

std::unique_ptr<MessagesListModel> makeModel() {
  auto model = std::make_unique<MessagesListModel>();
  // A fixed now, noon on 12 January 2024: at(12, ...) is Today, at(11, ...) is Yesterday and
  // at(10, ...) gets a full date, on whatever day the tests run.
  model->setClock([] { return QDateTime(QDate(2024, 1, 12), QTime(12, 0)); });
  return model;
}

}  // namespace

// Each case lists its messages oldest first; the expectations go by row (newest first).
TEST(MessagesListRows, DerivedValuesFollowTheNeighbours) {
  using O = MessageUIOrder;
  // isNewDay and dayChanged look in opposite directions. With messages at 23:50 on the 10th and
  // 00:10 on the 11th, isNewDay is set on the older one, whose newer neighbour is on another day;
  // dayChanged is set on the newer one, and also on the oldest row, which has no older neighbour.
  struct Row {
    O order;
    bool isNewDay;
    bool marker;
    bool topicChanged;
    bool dayChanged;
  };
  // With three messages by sender 7 and then one by sender 8, ids 1 to 4 land in rows 3 to 0 and
  // read first, middle, last, lastSingle. lastSingle is for the newest row: a message alone in its
  // run further up is single.
  const struct Case {
    const char* name;
    QList<MessageEntity> messages;
    std::optional<qint64> markerId;
    QList<Row> rows;
  } cases[] = {
      {"one message opens its day", {message(1, 7, at(10, 9))}, std::nullopt, {{O::lastSingle, false, false, false, true}}},
      {"a run, then another sender",
       {message(1, 7, at(10, 9)), message(2, 7, at(10, 9, 1)), message(3, 7, at(10, 9, 2)), message(4, 8, at(10, 9, 3))},
       std::nullopt,
       {{O::lastSingle, false, false, false, false},
        {O::last, false, false, false, false},
        {O::middle, false, false, false, false},
        {O::first, false, false, false, true}}},
      {"the newest ends a run",
       {message(1, 8, at(10, 9)), message(2, 7, at(10, 9, 1)), message(3, 7, at(10, 9, 2))},
       std::nullopt,
       {{O::last, false, false, false, false}, {O::first, false, false, false, false}, {O::single, false, false, false, true}}},
      {"a day label starts a new run of the same sender",
       {message(1, 7, at(10, 23, 50)), message(2, 7, at(11, 0, 10))},
       std::nullopt,
       {{O::lastSingle, false, false, false, true}, {O::single, true, false, false, true}}},
      {"a topic change",
       {message(1, 7, at(10, 9), QStringLiteral("a")), message(2, 8, at(10, 9, 1), QStringLiteral("b"))},
       std::nullopt,
       {{O::lastSingle, false, false, true, false}, {O::single, false, false, false, true}}},
      {"a topic separator starts a new run of the same sender",
       {message(1, 7, at(10, 9), QStringLiteral("a")), message(2, 7, at(10, 9, 1), QStringLiteral("a")),
        message(3, 7, at(10, 9, 2), QStringLiteral("b")), message(4, 7, at(10, 9, 3), QStringLiteral("b"))},
       std::nullopt,
       {{O::last, false, false, false, false},
        {O::first, false, false, true, false},
        {O::last, false, false, false, false},
        {O::first, false, false, false, true}}},
      {"the marker sits above the first unread id",
       {message(1, 7, at(10, 9)), message(2, 8, at(10, 9, 1), QStringLiteral("t"), std::nullopt),
        message(3, 8, at(10, 9, 2), QStringLiteral("t"), std::nullopt)},
       2,
       {{O::last, false, false, false, false}, {O::first, false, true, false, false}, {O::single, false, false, false, true}}},
      {"never above the oldest row",
       {message(1, 7, at(10, 9), QStringLiteral("t"), std::nullopt), message(2, 8, at(10, 9, 1))},
       1,
       {{O::lastSingle, false, false, false, false}, {O::single, false, false, false, true}}},
  };
  for (const Case& c : cases) {
    auto model = makeModel();
    // Set before the messages, so the first build of the rows already knows the marker. The id is
    // passed as a double, the type a number from QML can have; an empty QVariant means no marker.
    model->setUnreadMarkerId(c.markerId ? QVariant(double(*c.markerId)) : QVariant());
    model->setMessages(c.messages);
    ASSERT_EQ(model->rowCount(), c.rows.size()) << c.name;
    for (int i = 0; i < c.rows.size(); ++i) {
      const auto& d = model->derivedAt(i);
      const Row& want = c.rows[i];
      EXPECT_EQ(d.order, want.order) << c.name << " row " << i;
      EXPECT_EQ(d.isNewDay, want.isNewDay) << c.name << " row " << i;
      EXPECT_EQ(d.showUnreadMarker, want.marker) << c.name << " row " << i;
      EXPECT_EQ(d.topicChanged, want.topicChanged) << c.name << " row " << i;
      EXPECT_EQ(d.dayChanged, want.dayChanged) << c.name << " row " << i;
    }
  }
}

// Lists that mix conversations (starred, mentions) name a direct message's
// other people where a channel message has its topic.
TEST(MessagesListRows, DirectMessagesNameTheirPeople) {
  auto model = makeModel();
  model->setMyUserId(1);
  const auto direct = [](qint64 id, qint64 sender, QList<std::pair<qint64, QString>> people) {
    MessageEntity m = conversation_testing::directMessage(id, {}, sender);
    DirectMessageRecipients recipients;
    for (const auto& [userId, name] : people) recipients.recipients.append(RecipientEntity{userId, QString(), name});
    m.displayRecipient = recipients;
    return m;
  };
  // Rows run backwards from this list: row 0 is message 4, sent to myself alone and so titled Me;
  // row 1 leaves me out and joins the other two; row 3 is the channel message, whose title stays
  // empty.
  model->setMessages({channelMessage(1, "general", "lunch"), direct(2, 1, {{1, "Me"}, {9, "Desdemona"}}),
                      direct(3, 9, {{1, "Me"}, {9, "Desdemona"}, {12, "Othello"}}), direct(4, 1, {{1, "Me"}})});
  const auto title = [&](int row) { return model->data(model->index(row), MessagesListModel::ConversationTitleRole).toString(); };
  EXPECT_EQ(title(0), "Me");
  EXPECT_EQ(title(1), "Desdemona, Othello");
  EXPECT_EQ(title(2), "Desdemona");
  EXPECT_EQ(title(3), "");
}

TEST(MessagesListRows, DayLabelsAndTheMarkerCount) {
  LocaleSettings::instance().setLocale(AppLocale::en);
  auto model = makeModel();
  model->setUnreadMarkerId(3.0);
  model->setMessages({message(1, 7, at(10, 9)), message(2, 7, at(11, 9), QStringLiteral("t"), std::nullopt),
                      message(3, 8, at(12, 9), QStringLiteral("t"), std::nullopt)});
  EXPECT_EQ(model->data(model->index(0), MessagesListModel::DayLabelRole).toString(), QStringLiteral("Today"));
  EXPECT_EQ(model->data(model->index(1), MessagesListModel::DayLabelRole).toString(), QStringLiteral("Yesterday"));
  EXPECT_EQ(model->data(model->index(2), MessagesListModel::DayLabelRole).toString(), QStringLiteral("January 10, 2024"));
  // Messages 2 and 3 are unread, and both count although the marker sits at 3, so the number
  // covers unread messages older than the marker as well.
  EXPECT_EQ(model->data(model->index(0), MessagesListModel::UnreadCountRole).toInt(), 2);

  // Marked read locally: the marker's count drops; only the marker's row and the read one change.
  QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
  model->setMessages({message(1, 7, at(10, 9)), message(2, 7, at(11, 9)),
                      message(3, 8, at(12, 9), QStringLiteral("t"), std::nullopt)});
  EXPECT_EQ(model->data(model->index(0), MessagesListModel::UnreadCountRole).toInt(), 1);
  // One signal covers both rows: row 1 because message 2 became read, row 0 because the marker's
  // count fell from 2 to 1. Row 2 holds an equal message and is left out.
  ASSERT_EQ(changed.size(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
  EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);

  // A change of language relabels the rows on screen.
  LocaleSettings::instance().setLocale(AppLocale::ru);
  EXPECT_EQ(model->data(model->index(0), MessagesListModel::DayLabelRole).toString(), QStringLiteral("Сегодня"));
  EXPECT_EQ(model->data(model->index(1), MessagesListModel::DayLabelRole).toString(), QStringLiteral("Вчера"));
  EXPECT_EQ(message_list::dayLabel(QDate(2024, 1, 10), QDateTime(QDate(2024, 1, 12), QTime(12, 0)),
                                   LocaleSettings::instance().qtLocale(), QStringLiteral("Сегодня"), QStringLiteral("Вчера")),
            QStringLiteral("10 января 2024 г."));
  // The settings are a process-wide singleton, so the language is put back for the tests that
  // follow.
  LocaleSettings::instance().setLocale(AppLocale::en);
}

// What a screen reader says after a row's name: edited, starred, reactions; an edit changes only its row.
TEST(MessagesListRows, TheSpokenDescriptionSaysEditedStarredAndReactions) {
  LocaleSettings::instance().setLocale(AppLocale::en);
  auto model = makeModel();
  MessageEntity plain = message(1, 7, at(12, 9));
  MessageEntity edited = message(2, 7, at(12, 9));
  edited.lastEditTimestamp = at(12, 10);
  MessageEntity starredEdited = message(3, 7, at(12, 9), QStringLiteral("t"), QStringList{"read", "starred"});
  starredEdited.lastEditTimestamp = at(12, 10);
  starredEdited.reactions = {ReactionEntity("thumbs_up", "1f44d", ReactionType::unicode, 8),
                            ReactionEntity("thumbs_up", "1f44d", ReactionType::unicode, 9)};
  model->setMessages({plain, edited, starredEdited});
  const auto description = [&](qint64 id) {
    // Goes by id through rowOf(), because adding message 4 below shifts the rows of the others by
    // one.
    return model->data(model->index(model->rowOf(id)), MessagesListModel::AccessibleDescriptionRole).toString();
  };
  EXPECT_EQ(description(1), "");
  EXPECT_EQ(description(2), "edited");
  // The two thumbs_up reactions, from users 8 and 9, are merged into one entry with the count 2.
  EXPECT_EQ(description(3), "edited, starred, reactions: thumbs up, 2");
  // A reaction's chip is named by the emoji's name in words, whatever its shortcode.
  const auto chip = [&](qint64 id) {
    return model->data(model->index(model->rowOf(id)), MessagesListModel::ReactionsRole).toList().value(0).toMap();
  };
  EXPECT_EQ(chip(3)[QStringLiteral("spokenName")].toString(), "thumbs up, 2");
  MessageEntity shortcode = message(4, 7, at(12, 9));
  // Same emoji code as above under another shortcode: the words do not come from the shortcode, so
  // +1 is also spoken as thumbs up.
  shortcode.reactions = {ReactionEntity("+1", "1f44d", ReactionType::unicode, 8)};
  model->setMessages({plain, edited, starredEdited, shortcode});
  EXPECT_EQ(chip(4)[QStringLiteral("spokenName")].toString(), "thumbs up, 1");
  // The row reads the reaction as its chip does, not by its shortcode.
  EXPECT_EQ(description(4), "reactions: thumbs up, 1");
  // Back to three messages before the spy is set up, so the next list differs in message 1 alone.
  // Removing message 4 later would also change the run position of message 3 and disturb the count
  // of signals.
  model->setMessages({plain, edited, starredEdited});

  QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
  model->setMessages({plain.copyWith({.content = QStringLiteral("<p>new</p>"), .lastEditTimestamp = at(12, 11)}),
                      edited, starredEdited});
  EXPECT_EQ(description(1), "edited");
  ASSERT_EQ(changed.size(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), model->rowOf(1));
  LocaleSettings::instance().setLocale(AppLocale::ru);
  EXPECT_EQ(description(2), "изменено");
  LocaleSettings::instance().setLocale(AppLocale::en);
}

// A "/me" message reads with the sender's name in the body, the chat list's line and
// what a screen reader says; without the mark the text stays as written.
TEST(MessagesListRows, MeMessagesReadWithTheSendersName) {
  LocaleSettings::instance().setLocale(AppLocale::en);
  // The sender's name is escaped where the result is markup, that is in body and shown, and left
  // plain in spoken: the brackets and ampersand of the second case become entities in the first
  // two. An /me that does not start the text is left alone even when the message is marked.
  const struct Case {
    const char* name;
    bool isMe;
    QString sender;
    QString content;
    QString body;
    QString shown;  // the chat list's line, as styled text
    QString spoken;
  } cases[] = {
      {"marked", true, "Desdemona", "<p>/me is reviewing the draft</p>", "<p>Desdemona is reviewing the draft</p>",
       "Desdemona is reviewing the draft", "Desdemona is reviewing the draft"},
      {"name escaped, markup kept", true, "Iago <&>", "<p>/me waves at <strong>you</strong></p>",
       "<p>Iago &lt;&amp;&gt; waves at <strong>you</strong></p>", "Iago &lt;&amp;&gt; waves at you",
       "Iago <&> waves at you"},
      {"not marked", false, "Desdemona", "<p>/me is reviewing the draft</p>", "<p>/me is reviewing the draft</p>",
       "/me is reviewing the draft", "/me is reviewing the draft"},
      {"marked, no leading /me", true, "Desdemona", "<p>hello /me</p>", "<p>hello /me</p>", "hello /me", "hello /me"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageEntity m = message(1, 7, at(12, 9));
    m.isMeMessage = c.isMe;
    m.senderFullName = c.sender;
    m.content = c.content;
    auto model = makeModel();
    model->setMessages({m});
    EXPECT_EQ(model->data(model->index(0), MessagesListModel::ContentRole).toString(), c.body);
    EXPECT_EQ(model->data(model->index(0), MessagesListModel::AccessibleNameRole).toString(),
              c.sender + QStringLiteral(", 09:00: ") + c.spoken);
    const ChatEntity chat = ChatEntity::createChatFromMessage(m);
    EXPECT_EQ(message_preview::styledText(message_preview::cachedRuns(chat.lastMessagePreview), Qt::black), c.shown);
    EXPECT_EQ(MessagePreviewSupport().spokenRow(QStringLiteral("general"), c.sender, message_preview::spokenLine(chat.lastMessagePreview), 0, false),
              QStringLiteral("general. ") + c.sender + QStringLiteral(": ") + c.spoken);
  }
}

// A row's spoken name reads its body on the readers' worker: its plain text until
// then, and the row's name changes once the read is made; an edit while the earlier
// text is read ends with the edited text.
TEST(MessagesListRows, SpokenNamesAreReadOffTheWindowThread) {
  LocaleSettings::instance().setLocale(AppLocale::en);
  // Makes the message text unique to this run of the test, so a spoken text cached earlier cannot
  // answer for it and hide the plain text that is shown first.
  const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
  auto video = [&](const char* name) {
    return QStringLiteral("<p><a href=\"/user_uploads/2/1/y/%1.mp4\">%1.mp4</a> %2</p>").arg(QLatin1String(name), run);
  };
  MessageEntity m = message(1, 7, at(12, 9));
  m.senderFullName = QStringLiteral("Desdemona");
  m.content = video("clip");
  auto model = makeModel();
  model->setMessages({m});
  QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
  auto name = [&] { return model->data(model->index(0), MessagesListModel::AccessibleNameRole).toString(); };
  // The first answer has to come at once, without waiting for the worker: the plain text, still
  // without the word Video.
  EXPECT_EQ(name(), QStringLiteral("Desdemona, 09:00: clip.mp4 ") + run);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !changed.isEmpty(); }, 10000));
  EXPECT_EQ(changed.first().at(2).value<QList<int>>(), QList<int>{MessagesListModel::AccessibleNameRole});
  EXPECT_EQ(name(), QStringLiteral("Desdemona, 09:00: Video: clip.mp4 ") + run);

  // Edited while the first text is read.
  m.content = video("first");
  model->setMessages({m});
  EXPECT_TRUE(name().endsWith(QStringLiteral(": first.mp4 ") + run));
  // The second edit follows with no events processed in between on purpose: the read of the first
  // text may still be running when the edited one is requested.
  m.content = video("edited");
  model->setMessages({m});
  EXPECT_TRUE(name().endsWith(QStringLiteral(": edited.mp4 ") + run));
  ASSERT_TRUE(QTest::qWaitFor([&] { return name().contains(QStringLiteral("Video: edited.mp4")); }, 10000));
  // Waits until the outdated read has finished as well, then gives its result ten turns of the
  // event loop to arrive. Without that the last check could pass before a late result had the
  // chance to overwrite the name.
  ASSERT_TRUE(QTest::qWaitFor([&] { return message_html::findCachedSpokenText(video("first")).has_value(); }, 10000));
  for (int turn = 0; turn < 10; ++turn) QCoreApplication::processEvents();
  EXPECT_EQ(name(), QStringLiteral("Desdemona, 09:00: Video: edited.mp4 ") + run);
}

// New lists become inserts at either end, removals, moves and changes; never a reset.
TEST(MessagesListRows, NewListsAreDiffedWithoutAReset) {
  auto model = makeModel();
  // Checks the model's rules on the changes it signals and aborts at the first breach, so wrong
  // row ranges show up here even where no expectation looks at them.
  QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
  QSignalSpy inserts(model.get(), &QAbstractItemModel::rowsInserted);
  QSignalSpy removes(model.get(), &QAbstractItemModel::rowsRemoved);
  QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);

  QList<MessageEntity> list;
  for (qint64 id = 10; id <= 14; ++id) list.append(message(id, id == 14 ? 8 : 7, at(10, 9, int(id))));
  model->setMessages(list);
  EXPECT_EQ(rowIds(*model), (QList<qint64>{14, 13, 12, 11, 10}));

  // Two newer messages of the same sender: one insert at row 0, and the old newest
  // row, now the top of a run, is changed too.
  inserts.clear();
  changes.clear();
  list.append(message(15, 8, at(10, 10)));
  list.append(message(16, 8, at(10, 10, 1)));
  model->setMessages(list);
  EXPECT_EQ(rowIds(*model), (QList<qint64>{16, 15, 14, 13, 12, 11, 10}));
  ASSERT_EQ(inserts.size(), 1);
  EXPECT_EQ(inserts[0][1].toInt(), 0);
  EXPECT_EQ(inserts[0][2].toInt(), 1);
  // Message 14 moves from row 0 to row 2 and turns from lastSingle to first, since 15 and 16
  // continue its run. The rows after it keep their values and must not be announced.
  ASSERT_EQ(changes.size(), 1);
  EXPECT_EQ(changes[0][0].toModelIndex().row(), 2);
  EXPECT_EQ(model->derivedAt(2).order, MessageUIOrder::first);

  // An older page: one insert at the end.
  inserts.clear();
  QList<MessageEntity> older;
  for (qint64 id = 5; id <= 9; ++id) older.append(message(id, 9, at(10, 8, int(id))));
  list = older + list;
  model->setMessages(list);
  ASSERT_EQ(inserts.size(), 1);
  // Seven rows were there, 0 to 6, so the five older messages take rows 7 to 11.
  EXPECT_EQ(inserts[0][1].toInt(), 7);
  EXPECT_EQ(inserts[0][2].toInt(), 11);

  // A deletion in the middle, an edit and a reordering together.
  list.removeAt(3);
  // The removal took id 8 out of 5, 6, 7, 8, 9, 10 and so on, so index 4 is now id 10. The swap
  // after it exchanges ids 5 and 6, which are the last two rows.
  list[4].content = QStringLiteral("<p>edited</p>");
  list.swapItemsAt(0, 1);
  model->setMessages(list);
  QList<qint64> expected;
  for (auto it = list.crbegin(); it != list.crend(); ++it) expected.append(it->id);
  EXPECT_EQ(rowIds(*model), expected);
  EXPECT_EQ(model->data(model->index(model->rowOf(list[4].id)), MessagesListModel::ContentRole).toString(),
            QStringLiteral("<p>edited</p>"));
  EXPECT_GE(removes.size(), 1);

  // Another conversation: everything goes, everything comes, still no reset.
  model->setMessages({message(100, 7, at(11, 9))});
  EXPECT_EQ(rowIds(*model), (QList<qint64>{100}));
  model->setMessages({});
  EXPECT_EQ(model->rowCount(), 0);
  // This spy is not cleared anywhere in the test, so zero covers the whole sequence, including the
  // exchange of all messages and the empty list.
  EXPECT_EQ(resets.size(), 0);
}

// A row's time of day is its own message's, also once the diff gives the row
// another message (a reordering, a new conversation in the same rows).
TEST(MessagesListRows, EachRowShowsTheTimeOfItsOwnMessage) {
  auto model = makeModel();
  const auto timesShown = [&] {
    QStringList times;
    for (int row = 0; row < model->rowCount(); ++row) {
      times << model->data(model->index(row), MessagesListModel::TimeRole).toString();
      EXPECT_TRUE(model->data(model->index(row), MessagesListModel::AccessibleNameRole).toString().contains(times.last()))
          << row;
    }
    return times;
  };
  const struct {
    const char* name;
    QList<MessageEntity> list;  // oldest first
    QStringList expected;       // newest first
  } cases[] = {
      {"first list", {message(1, 7, at(10, 8, 5)), message(2, 7, at(10, 9, 15))}, {"09:15", "08:05"}},
      {"reordered", {message(2, 7, at(10, 9, 15)), message(1, 7, at(10, 8, 5))}, {"08:05", "09:15"}},
      {"another conversation", {message(3, 8, at(11, 14, 30)), message(4, 8, at(11, 23, 59))}, {"23:59", "14:30"}},
  };
  // One model serves all cases, since what matters is the step from one list to the next. The
  // reordered list puts 09:15 before 08:05, so row 0 shows 08:05: rows follow list order and are
  // not sorted by time.
  for (const auto& c : cases) {
    model->setMessages(c.list);
    EXPECT_EQ(timesShown(), c.expected) << c.name;
  }
}

TEST(MessagesListRows, SelectionAndFocusChangeOnlyTheirRows) {
  auto model = makeModel();
  MessagesSelectCubit select;
  model->setSelectCubit(&select);
  const QList<MessageEntity> list{message(1, 7, at(10, 9)), message(2, 8, at(10, 9, 1)), message(3, 7, at(10, 9, 2))};
  model->setMessages(list);
  QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
  select.setSelectMode(true, list[1]);
  EXPECT_TRUE(model->isSelectMode());
  EXPECT_TRUE(model->data(model->index(1), MessagesListModel::IsSelectedRole).toBool());
  ASSERT_EQ(changes.size(), 1);
  EXPECT_EQ(changes[0][0].toModelIndex().row(), 1);
  changes.clear();
  model->setFocusedMessageId(3.0);
  EXPECT_TRUE(model->data(model->index(0), MessagesListModel::IsFocusedRole).toBool());
  ASSERT_EQ(changes.size(), 1);
  EXPECT_EQ(changes[0][0].toModelIndex().row(), 0);
  // Takes a message id, not a row: message 1 is added to message 2. As a row number it would mean
  // message 2 and clear the selection.
  model->toggleSelection(1);
  EXPECT_EQ(select.selectedCount(), 2);
}

TEST(MessagesListRows, InitialPositionIsTakenOnce) {
  // Messages 4, 3, 2 and 1 take rows 0 to 3, and 2 and 3 are unread. User 7 lands on row 2,
  // message 2 by sender 8; user 8 skips that one as their own and lands on row 1.
  const QList<MessageEntity> list{message(1, 7, at(10, 9)), message(2, 8, at(10, 9, 1), QStringLiteral("t"), std::nullopt),
                                  message(3, 7, at(10, 9, 2), QStringLiteral("t"), std::nullopt),
                                  message(4, 8, at(10, 9, 3))};
  const struct {
    const char* name;
    QVariant focused;
    qint64 myUserId;
    int index;
    double alignment;
  } cases[] = {
      {"the focused message in the middle", 1.0, 7, 3, 0.5},
      {"else the first unread message of another sender", QVariant(), 7, 2, 0.0},
      {"own unread messages do not count", QVariant(), 8, 1, 0.0},
      {"a focused id not loaded falls back", 99.0, 7, 2, 0.0},
  };
  for (const auto& c : cases) {
    auto model = makeModel();
    model->setMyUserId(c.myUserId);
    model->setFocusedMessageId(c.focused);
    model->setMessages(list);
    const QVariantMap first = model->initialPosition();
    EXPECT_EQ(first.value(QStringLiteral("index")).toInt(), c.index) << c.name;
    EXPECT_EQ(first.value(QStringLiteral("alignment")).toDouble(), c.alignment) << c.name;
    // The position is handed out once; a second call gives an empty map, so a view that asks again
    // does not jump away from where the reader is.
    EXPECT_TRUE(model->initialPosition().isEmpty()) << c.name;
  }
  auto model = makeModel();
  model->setMessages({message(1, 7, at(10, 9))});
  EXPECT_EQ(model->initialPosition().value(QStringLiteral("index")).toInt(), 0);
}

// Scroll events during a load start no other; after a newer page the previously newest row is kept in view.
TEST(MessagesListRows, OnePageLoadAtATimeAndTheNewestRowStaysPut) {
  auto model = makeModel();
  QList<MessageEntity> list;
  // Thirty messages fill rows 0 to 29, so row 29 is the oldest and row 0 is message 129; the
  // reports below rely on both edges.
  for (qint64 id = 100; id < 130; ++id) list.append(message(id, 7 + id % 2, at(10, 9)));
  model->setMessages(list);
  model->setCanLoadNext(true);
  int prevCalls = 0;
  int nextCalls = 0;
  QAction release;  // a public signal: an awaited private one has no argument to bind
  // A load stays open until release is triggered, so the test decides how long the guard holds.
  // The argument tells the direction: true loads newer messages, false older ones.
  model->setLoader([&](bool newer) -> QCoro::Task<> {
    ++(newer ? nextCalls : prevCalls);
    auto released = awaitSignal(&release, &QAction::triggered);
    co_await std::move(released);
  });
  // Positive deltas move toward older messages and 29 is the oldest row, so any of these twenty
  // reports would qualify for a load; the first starts one and the rest are ignored.
  for (int i = 0; i < 20; ++i) model->reportScroll(5, 20, 29);
  EXPECT_EQ(prevCalls, 1);
  EXPECT_TRUE(model->loading());
  // One guard serves both directions: this report reaches row 0 moving toward newer messages, but
  // the older page is still loading.
  model->reportScroll(-5, 0, 9);
  EXPECT_EQ(nextCalls, 0);
  release.trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model->loading(); }, 10000));

  // Not at the oldest row, or the oldest found, or moving the other way: nothing.
  model->reportScroll(5, 10, 20);
  model->setIsFoundOldestMessage(true);
  model->reportScroll(5, 20, 29);
  EXPECT_EQ(prevCalls, 1);

  // A newer page that merged 3 rows while 2 live ones came: row 0 before the load is where the jump goes.
  QSignalSpy jumps(model.get(), &MessagesListModel::jumpRequested);
  model->setLoader([&](bool) -> QCoro::Task<> {
    ++nextCalls;
    auto released = awaitSignal(&release, &QAction::triggered);
    co_await std::move(released);
    for (qint64 id = 130; id < 135; ++id) list.append(message(id, 9, at(10, 10)));
    model->setMessages(list);
  });
  model->reportScroll(-5, 0, 9);
  release.trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model->loading(); }, 10000));
  EXPECT_EQ(nextCalls, 1);
  ASSERT_EQ(jumps.size(), 1);
  // Row 0 was message 129 when the load began. Five messages, 130 to 134, came on top, so it is
  // now row 5 and the jump goes there.
  EXPECT_EQ(jumps[0][0].toInt(), 5);
  EXPECT_EQ(model->idAt(5), 129);

  // A failed load clears the guard so the next scroll may try again.
  model->setLoader([&](bool) -> QCoro::Task<> {
    ++nextCalls;
    throw std::runtime_error("offline");
    // Makes the lambda a coroutine, though it is not reached. Without it the exception would leave
    // the call itself instead of being carried by the returned task.
    co_return;
  });
  model->reportScroll(-5, 0, 9);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model->loading(); }, 10000));
  model->reportScroll(-5, 0, 9);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model->loading(); }, 10000));
  EXPECT_EQ(nextCalls, 3);

  // A page that reaches the newest keeps the same row in place: what it brought is below, not skipped.
  jumps.clear();
  model->setLoader([&](bool) -> QCoro::Task<> {
    for (qint64 id = 135; id < 138; ++id) list.append(message(id, 9, at(10, 10)));
    model->setMessages(list);
    // Set while the load is still running, so the jump afterwards must not depend on more messages
    // being available. Message 134 was at row 0; three newer ones move it to row 3.
    model->setIsFoundNewestMessage(true);
    co_return;
  });
  model->reportScroll(-5, 0, 9);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model->loading(); }, 10000));
  ASSERT_EQ(jumps.size(), 1);
  EXPECT_EQ(model->idAt(jumps[0][0].toInt()), 134);
}

// A message is seen only while the window is active; what is on screen when it
// becomes active again is seen then, what left the screen meanwhile is not.
TEST(MessagesListRows, AnInactiveWindowSeesNothingUntilItIsActiveAgain) {
  auto model = makeModel();
  model->setMessages({message(1, 7, at(10, 9), QStringLiteral("t"), std::nullopt),
                      message(2, 7, at(10, 10), QStringLiteral("t"), std::nullopt),
                      message(3, 7, at(10, 11), QStringLiteral("t"), std::nullopt)});
  QSignalSpy visible(model.get(), &MessagesListModel::messageVisible);
  model->setWindowActive(false);
  model->reportVisible(0, 0.9);
  model->reportVisible(1, 0.8);
  // Message 2 drops to 0.3 while the window is inactive, so it counts as gone from the screen;
  // message 3 in row 0 stays at 0.9.
  model->reportVisible(1, 0.3);
  EXPECT_EQ(visible.size(), 0);
  model->setWindowActive(true);
  ASSERT_EQ(visible.size(), 1);
  EXPECT_EQ(visible[0][0].toLongLong(), 3);
  model->reportVisible(2, 0.7);
  ASSERT_EQ(visible.size(), 2);
  EXPECT_EQ(visible[1][0].toLongLong(), 1);
}

TEST(MessagesListRows, VisibilityReportsUnreadMessagesAndTheFloatingDay) {
  LocaleSettings::instance().setLocale(AppLocale::en);
  auto model = makeModel();
  model->setMessages({message(1, 7, at(10, 9)), message(2, 8, at(12, 9), QStringLiteral("t"), std::nullopt)});
  QSignalSpy visible(model.get(), &MessagesListModel::messageVisible);
  // Row 1 is message 1, already read, so it is not reported at either share. Row 0 below is
  // unread, and 0.6 is enough.
  model->reportVisible(1, 0.5);
  model->reportVisible(1, 0.9);
  EXPECT_EQ(visible.size(), 0);
  model->reportVisible(0, 0.6);
  ASSERT_EQ(visible.size(), 1);
  EXPECT_EQ(visible[0][0].toLongLong(), 2);
  // The floating day names the topmost row on screen, whichever row was seen last.
  EXPECT_EQ(model->floatingLabel(), QString());
  // The arguments are the lowest and the highest row number on screen. Rows grow upward from the
  // newest at the bottom, so the second one is the topmost and gives the day: row 1 is 10 January.
  model->reportPositions(0, 1);
  EXPECT_EQ(model->floatingLabel(), QStringLiteral("January 10, 2024"));
  model->reportPositions(0, 0);
  EXPECT_EQ(model->floatingLabel(), QStringLiteral("Today"));
  // A new language reaches the floating day without a scroll.
  LocaleSettings::instance().setLocale(AppLocale::ru);
  EXPECT_EQ(model->floatingLabel(), QStringLiteral("Сегодня"));
  LocaleSettings::instance().setLocale(AppLocale::en);
  EXPECT_EQ(model->floatingLabel(), QStringLiteral("Today"));

  model->reportPositions(0, 1);
  EXPECT_FALSE(model->showScrollToBottom());
  model->reportPositions(1, 1);
  EXPECT_TRUE(model->showScrollToBottom());
}

// Both menus, one table; the 200-wide window is narrower than either card.
TEST(MessagesListMenus, PlacementStaysInsideTheWindow) {
  // The expected left edges fit a margin of 8 and card widths of 300 for messages and 270 for
  // chats. An own message hangs left, 700 - 300 = 400; near the right edge the card is pushed
  // back, 1000 - 300 - 8 = 692 and 1000 - 270 - 8 = 722. In the 200-wide window that would be
  // negative, so the left margin wins with 8.
  const struct {
    const char* name;
    bool chat;
    QSizeF window;
    QPointF pointer;
    bool mine;
    bool down;
    double left;
  } cases[] = {
      {"message, others', room below", false, {1000, 800}, {100, 100}, false, true, 100},
      {"message, 348 above the bottom opens up", false, {1000, 800}, {100, 452}, false, false, 100},
      {"message, 349 above the bottom opens down", false, {1000, 800}, {100, 451}, false, true, 100},
      {"message, own hangs left of the pointer", false, {1000, 800}, {700, 100}, true, true, 400},
      {"message, own near the left edge", false, {1000, 800}, {50, 100}, true, true, 8},
      {"message, others' near the right edge", false, {1000, 800}, {990, 100}, false, true, 692},
      {"message, 200-wide window, others'", false, {200, 800}, {150, 100}, false, true, 8},
      {"message, 200-wide window, own", false, {200, 800}, {150, 100}, true, true, 8},
      {"chat, room below", true, {1000, 800}, {300, 100}, false, true, 300},
      {"chat, 64 above the bottom opens up", true, {1000, 800}, {300, 736}, false, false, 300},
      {"chat, 65 above the bottom opens down", true, {1000, 800}, {300, 735}, false, true, 300},
      {"chat, near the right edge", true, {1000, 800}, {990, 100}, false, true, 722},
      {"chat, 200-wide window", true, {200, 800}, {150, 100}, false, true, 8},
  };
  for (const auto& c : cases) {
    const auto p = c.chat ? message_list::chatMenuPlacement(c.window, c.pointer)
                          : message_list::messageMenuPlacement(c.window, c.pointer, c.mine);
    EXPECT_EQ(p.down, c.down) << c.name;
    EXPECT_DOUBLE_EQ(p.left, c.left) << c.name;
    EXPECT_DOUBLE_EQ(p.edgeY, c.pointer.y()) << c.name;
  }
}

TEST(MessagesListMenus, JoinCallTakesTheMeetingLinkNotTheFirstLink) {
  auto model = makeModel();
  MessageEntity call = message(1, 7, at(10, 9));
  // The ordinary link comes first on purpose, so taking the first one would fail. The second
  // message has the meeting host in the path of another site, which must not count, so a plain
  // text search would not do.
  call.content = QStringLiteral(
      "<p><a href=\"https://example.com/page\">page</a> and "
      "<a href=\"https://meet.korvane.ru/standup\">join</a></p>");
  MessageEntity none = message(2, 7, at(10, 9));
  none.content = QStringLiteral("<p><a href=\"https://example.com/meet.korvane.ru/\">not a call</a></p>");
  model->setMessages({call, none});
  const QVariantMap target = model->callTarget(1);
  EXPECT_EQ(target.value(QStringLiteral("link")).toString(), QStringLiteral("https://meet.korvane.ru/standup"));
  EXPECT_EQ(target.value(QStringLiteral("title")).toString(), QStringLiteral("general"));
  EXPECT_TRUE(model->callTarget(2).isEmpty());
  // An unknown id gives an empty map, the same answer as a message without a call, so callers need
  // one check.
  EXPECT_TRUE(model->callTarget(99).isEmpty());
}

TEST(MessagesListMenus, ReadersTitleInBothLanguages) {
  LocaleSettings& locale = LocaleSettings::instance();
  // Russian picks the plural form by the last digits: 1 and 21 take the singular, 2 the form for a
  // few, 5 the one for many. The verb changes too, being singular for 1 and 21, so the whole
  // sentence has to depend on the number.
  const struct {
    AppLocale language;
    qint64 n;
    const char* text;
  } cases[] = {
      {AppLocale::en, 1, "This message has been read by 1 person"},
      {AppLocale::en, 2, "This message has been read by 2 people"},
      {AppLocale::ru, 1, "Это сообщение прочёл 1 человек"},
      {AppLocale::ru, 2, "Это сообщение прочли 2 человека"},
      {AppLocale::ru, 5, "Это сообщение прочли 5 человек"},
      {AppLocale::ru, 21, "Это сообщение прочёл 21 человек"},
  };
  for (const auto& c : cases) {
    locale.setLocale(c.language);
    EXPECT_EQ(t().messageReadersTitle(c.n), QString::fromUtf8(c.text)) << c.n;
  }
  locale.setLocale(AppLocale::en);
}

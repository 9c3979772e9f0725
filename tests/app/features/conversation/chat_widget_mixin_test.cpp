// The composer behaviour of the conversation views: send availability and
// content, mention insertion and the trigger, paste routing, call links.

#include "../chat/conversation_fakes.h"

#include "core/network/http_exception.h"
#include "features/conversation/chat_widget_mixin.h"
#include "features/conversation/mention_candidates.h"
#include "features/messages/messages_select_cubit.h"
#include "i18n/locale_settings.h"
#include "support/await.h"

#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace conversation_testing;

namespace {

// Gives the tests a way into the cubit's shared state through emitCommon, so a case can start with
// a chosen mix of finished and running uploads without carrying out an upload.
class ComposerChat : public ChatCubit {
 public:
  using ChatCubit::ChatCubit;
  // The designated initializer names just uploadedFiles; the other members of CommonChanges keep
  // their defaults.
  void setUploads(QList<UploadFile> files) { emitCommon(CommonChanges{.uploadedFiles = std::move(files)}); }
};

// A direct chat between users 1 and 2 with a composer attached, built on fakes. Member order
// matters: the cubit is built from h, and the mixin is handed raw pointers to select and cubit, so
// it is declared last and destroyed first.
struct WidgetComposer {
  Holders h;
  ComposerChat cubit{h.polling,
                     std::make_shared<GetMessagesUseCase>(h.messages),
                     std::make_shared<SendMessageUseCase>(h.messages),
                     std::make_shared<UpdateMessagesFlagsUseCase>(h.messages),
                     std::make_shared<GetUserByIdUseCase>(h.users),
                     std::make_shared<GetUserPresenceUseCase>(h.users),
                     std::make_shared<UploadFileUseCase>(h.messages),
                     std::make_shared<UpdateMessageUseCase>(h.messages),
                     std::make_shared<GetUsersUseCase>(h.users)};
  MessagesSelectCubit select;
  ChatWidgetMixin mixin;

  // The conversation is loaded to the end before the composer is pointed at it, and both are given
  // the members {1, 2}, so a test body can send at once.
  WidgetComposer() {
    mixin.setMessagesSelectCubit(&select);
    mixin.setHolder(&cubit);
    testing_support::await(cubit.getInitialData(std::nullopt, 1, {1, 2}));
    mixin.setChatTarget(QList<qint64>{1, 2}, 1);
  }
  // A negative caret means the end of the text. Base and extent get the same value, so nothing is
  // selected. Offsets count QString's UTF-16 units, not bytes: a Cyrillic letter takes one.
  void type(const QString& text, int caret = -1) {
    mixin.messageController()->setValue(text, caret < 0 ? int(text.size()) : caret, caret < 0 ? int(text.size()) : caret);
  }
};

// Sender name and content are set because the quoted block that a forward turns into is built from
// these two.
MessageEntity forwarded(qint64 id, const QString& sender, const QString& content) {
  MessageEntity m = directMessage(id, {1, 2});
  m.senderFullName = sender;
  m.content = content;
  return m;
}

UploadedFileEntity done(const QString& name) {
  UploadedFileEntity f;
  f.localId = "upload_1_" + name;
  f.fileName = name;
  f.url = "/user_uploads/1/" + name;
  return f;
}

// A running upload has a total but no url to link to, unlike the result of done(). Both kinds fit
// in the same QList<UploadFile>.
UploadingFileEntity running(const QString& name) {
  UploadingFileEntity f;
  f.localId = "upload_2_" + name;
  f.fileName = name;
  f.total = 100;
  return f;
}

}  // namespace

// Runs canSend and canSubmitEdit over the same composer states. They agree in each row but the
// last, where the text is empty and an attachment was removed: there is nothing to send, yet there
// is a change to save.
TEST(ChatWidgetMixinTest, SendIsOfferedForTextFilesOrForwardsButNotWhileUploading) {
  struct Case {
    const char* name;
    QString text;
    QList<UploadFile> uploads;
    bool forward;
    bool isEdited;
    bool send;
    bool submit;
  };
  // One running upload blocks the send even beside a finished one and with text typed. A pending
  // forward lifts that block, and spaces alone count as no text.
  const QList<Case> cases{
      {"nothing", "", {}, false, false, false, false},
      {"spaces only", "   ", {}, false, false, false, false},
      {"text", " hi ", {}, false, false, true, true},
      {"a finished upload alone", "", {done("a.pdf")}, false, false, true, true},
      {"an upload still running", "hi", {done("a.pdf"), running("b.pdf")}, false, false, false, false},
      {"forwards win over a running upload", "", {running("b.pdf")}, true, false, true, true},
      {"an edit that dropped an attachment", "", {}, false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WidgetComposer composer;
    composer.type(c.text);
    composer.cubit.setUploads(c.uploads);
    if (c.isEdited) {
      // The link in the message content becomes editingAttachments[0], which the next line takes
      // away. The two calls must stay in this order, or there is no element to index.
      composer.cubit.setUploadedFiles("[a.pdf](/user_uploads/1/a.pdf)");
      composer.cubit.removeEditingAttachment(composer.cubit.state().editingAttachments[0]);
    }
    // canSend takes no arguments: it learns of forwards from the select cubit that the constructor
    // handed to the mixin.
    if (c.forward) composer.select.setForwardMessages({forwarded(5, "Ann", "x")});
    EXPECT_EQ(composer.mixin.canSend(), c.send);
    EXPECT_EQ(composer.mixin.canSubmitEdit(), c.submit);
  }
}

TEST(ChatWidgetMixinTest, SendPutsForwardedBlocksBeforeTheTextAndEmptiesTheForwardList) {
  const MessageEntity a = forwarded(5, "Ann Lee", "first");
  const MessageEntity b = forwarded(6, "Bob", "second");
  // The expected block is a mention line followed by a fenced quote. It carries no line break of
  // its own at the end, so the rows below add each separator explicitly.
  const QString blockA = "@_**Ann Lee**\n```quote\nfirst\n```";
  const QString blockB = "@_**Bob**\n```quote\nsecond\n```";
  struct Case {
    const char* name;
    QString text;
    QList<MessageEntity> forwards;
    QString content;
  };
  // Blocks keep the order of the list and the text comes last, each part on a new line: blockA,
  // blockB, then hi. With no text, the content ends at the closing fence.
  const QList<Case> cases{
      // The holder trims what it is handed: the leading and trailing line breaks go.
      {"text alone", "hi", {}, "hi"},
      {"two forwards and text", "hi", {a, b}, blockA + "\n" + blockB + "\nhi"},
      {"forwards alone", "", {a}, blockA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WidgetComposer composer;
    // The same list goes to the select cubit and to sendMessage: the cubit's copy is what
    // selectedCount reports, and it has to be down to 0 after the send.
    composer.select.setForwardMessages(c.forwards);
    composer.type(c.text);
    QSignalSpy focus(&composer.mixin, &ChatWidgetMixin::focusRequested);
    testing_support::await(composer.mixin.sendMessage(c.forwards));
    // ASSERT rather than EXPECT, because the next line indexes sent[0] and must not run on an
    // empty list.
    ASSERT_EQ(composer.h.messages->sent.size(), 1);
    EXPECT_EQ(composer.h.messages->sent[0].content, c.content);
    EXPECT_TRUE(composer.mixin.messageController()->text().isEmpty());
    EXPECT_EQ(composer.select.selectedCount(), 0);
    EXPECT_EQ(focus.size(), 1);
  }
}

// A failed send must lose nothing: the text returns, the one forward stays selected and the
// pending state ends, so the user can try again.
TEST(ChatWidgetMixinTest, AFailedSendPutsTheTextBackAndKeepsTheForwards) {
  WidgetComposer composer;
  composer.h.messages->sendFailure = [] { throw std::runtime_error("Network is unreachable"); };
  composer.select.setForwardMessages({forwarded(5, "Ann", "x")});
  composer.type("hello");
  QSignalSpy errors(&composer.mixin, &ChatWidgetMixin::errorShown);
  testing_support::await(composer.mixin.sendMessage(composer.select.state().selectedMessages));
  EXPECT_EQ(composer.mixin.messageController()->text(), "hello");
  // The caret comes back at the end of the restored text, 5 for hello, and not at the start.
  EXPECT_EQ(composer.mixin.messageController()->selectionBase(), 5);
  EXPECT_EQ(composer.select.selectedCount(), 1);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_FALSE(errors[0][0].toString().isEmpty());
  EXPECT_FALSE(composer.cubit.isMessagePending());
}

// What a failed send says: a send the server did not answer in time may still
// arrive, said in plain words rather than the transport's; a refusal, the server's reason.
TEST(ChatWidgetMixinTest, AFailedSendSaysWhyInPlainWords) {
  // Each row pairs what the fake server throws with the exact text the user should see. The
  // refusal has an empty exception message, so its words can come just from msg in the JSON body;
  // the time-out has a transport message that must not be shown.
  const struct {
    const char* name;
    std::function<void()> failure;
    QString said;
  } rows[] = {
      // A refusal first: a send not answered leaves its text waiting for the server's
      // word, and the next send in that conversation asks the server before it goes.
      {"refused", [] { throw HttpException(HttpException::Kind::badResponse, "", 400, R"({"msg":"Not allowed"})"); },
       "Not allowed"},
      {"not answered in time",
       [] { throw HttpException(HttpException::Kind::receiveTimeout, "Receive time-out after 10000 ms"); },
       t().input.sendNotConfirmed},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    WidgetComposer composer;
    composer.h.messages->sendFailure = row.failure;
    composer.type("hello");
    QSignalSpy errors(&composer.mixin, &ChatWidgetMixin::errorShown);
    testing_support::await(composer.mixin.sendMessage({}));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0][0].toString(), row.said);
    // Both kinds of failure give the text back, including the time-out, where the message may
    // still arrive.
    EXPECT_EQ(composer.mixin.messageController()->text(), "hello");
  }
}

// sendCallLink posts a link without it being typed in the composer. Its failure has to surface
// through errorShown, as for a typed message, and leave no send pending.
TEST(ChatWidgetMixinTest, ACallLinkThatFailsToPostShowsTheError) {
  WidgetComposer composer;
  composer.h.messages->sendFailure = [] { throw std::runtime_error("Network is unreachable"); };
  QSignalSpy errors(&composer.mixin, &ChatWidgetMixin::errorShown);
  testing_support::await(composer.mixin.sendCallLink(QStringLiteral("https://meet.example/alpha-team-1234")));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_FALSE(errors[0][0].toString().isEmpty());
  EXPECT_FALSE(composer.cubit.isMessagePending());
}

// Walks one composer through three states: channel still loading, composer on a different channel
// from the cubit, and both on the same one. The text hi is typed once and must survive both
// blocked sends to be sent by the third.
TEST(ChatWidgetMixinTest, AChannelSendWaitsForTheLoadedChannelAndGoesOnlyWhereTheComposerShows) {
  Holders h;
  auto cubit = h.channel();
  MessagesSelectCubit select;
  ChatWidgetMixin mixin;
  mixin.setMessagesSelectCubit(&select);
  mixin.setHolder(cubit.get());
  // Must be set before getInitialData starts: the held user request is what keeps the load
  // unfinished. The task is stored instead of awaited, since awaiting it here would wait for a
  // release that comes later.
  h.users->hold = true;
  auto load = cubit->getInitialData(std::nullopt, 7, QString("A"), 1);
  mixin.setChannel(7, QString("A"), 1);
  mixin.messageController()->setValue("hi", 2, 2);

  // Still loading: nothing is sent and the text stays.
  QSignalSpy focus(&mixin, &ChatWidgetMixin::focusRequested);
  testing_support::await(mixin.sendMessage({}));
  EXPECT_TRUE(h.messages->sent.isEmpty());
  EXPECT_EQ(mixin.messageController()->text(), "hi");
  // A blocked send does not ask for focus either, unlike a completed one.
  EXPECT_EQ(focus.size(), 0);

  // Loaded, but the composer now shows another channel than the holder has open: nothing goes anywhere.
  h.users->release();
  // Clearing the flag as well as releasing keeps later user requests from being held again. The
  // load is then awaited, so the next check sees a loaded channel.
  h.users->hold = false;
  testing_support::await(std::move(load));
  // The composer now names channel 8 while the cubit still has 7 open. Sending to either could put
  // the text where the user did not mean it.
  mixin.setChannel(8, QString("stale"), 1);
  testing_support::await(mixin.sendMessage({}));
  EXPECT_TRUE(h.messages->sent.isEmpty());
  EXPECT_EQ(mixin.messageController()->text(), "hi");

  // The same conversation on both sides: it goes there.
  mixin.setChannel(7, QString("A"), 1);
  testing_support::await(mixin.sendMessage({}));
  ASSERT_EQ(h.messages->sent.size(), 1);
  EXPECT_EQ(h.messages->sent[0].channelId, 7);
  // For a channel message the recipient list holds the channel id itself, not user ids.
  EXPECT_EQ(h.messages->sent[0].to, QList<qint64>{7});
  EXPECT_EQ(h.messages->sent[0].topicName, "A");
  EXPECT_EQ(h.messages->sent[0].content, "hi");
  EXPECT_TRUE(mixin.messageController()->text().isEmpty());
  cubit->close();
}

// Choosing a name works in two ways. If a typed mention ends at the caret, it is replaced, a space
// is added at the end of the whole text and the caret goes there. Otherwise the mention is
// inserted at the caret with no space added, and the caret stops right after it.
TEST(ChatWidgetMixinTest, AChosenMentionReplacesTheTypedOne) {
  struct Case {
    QString text;
    int caret;
    QString expected;
    int expectedCaret;
  };
  // The mention for John Smith is 15 units long, 16 with the space. In hello @jo the sign is at 6,
  // so the caret lands on 6 + 16 = 22. In hi there nothing is replaced: 2 + 15 = 17. With two
  // signs, the one nearest the caret is replaced: 8 + 16 = 24.
  const QList<Case> cases{
      {"hello @jo", 9, "hello @**John Smith** ", 22},
      {"@jo world", 3, "@**John Smith** world ", 22},
      {"@", 1, "@**John Smith** ", 16},
      {"hi there", 2, "hi@**John Smith** there", 17},
      {"mail@jo", 7, "mail@jo@**John Smith**", 22},
      {"@John S", 7, "@**John Smith** ", 16},
      {QString::fromUtf8("привет @Дж"), 10, QString::fromUtf8("привет @**John Smith** "), 23},
      {"@Jo and @Jo", 11, "@Jo and @**John Smith** ", 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    WidgetComposer composer;
    composer.type(c.text, c.caret);
    QSignalSpy focus(&composer.mixin, &ChatWidgetMixin::focusRequested);
    composer.mixin.onMentionSelected("John Smith");
    EXPECT_EQ(composer.mixin.messageController()->text(), c.expected);
    EXPECT_EQ(composer.mixin.messageController()->selectionBase(), c.expectedCaret);
    EXPECT_EQ(focus.size(), 1);
  }
}

// Only the text before the caret decides. The sign must not follow a letter, as in mail@an, and
// what follows it may be letters of other scripts, digits or an underscore; a full stop or two
// spaces in a row end the mention.
TEST(ChatWidgetMixinTest, TheMentionPopupFollowsAnAtSignEndingAtTheCaret) {
  struct Case {
    QString text;
    int caret;
    bool shown;
  };
  const QList<Case> cases{
      {"hi @", 4, true},
      {"@an", 3, true},
      {"line\n@an_9", 10, true},
      {"mail@an", 7, false},
      {"@an", 0, false},
      {"@an word", 3, true},
      {"@an  word", 9, false},
      {QString::fromUtf8("@añ"), 3, true},
      {QString::fromUtf8("@Дми"), 4, true},
      {"@an.", 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    WidgetComposer composer;
    composer.type(c.text, c.caret);
    // Setting the controller's value is enough to update the popup, and the cubit and the mixin
    // must give the same answer.
    EXPECT_EQ(composer.cubit.showMentionPopup(), c.shown);
    EXPECT_EQ(composer.mixin.mentionPopupShown(), c.shown);
  }
}

TEST(ChatWidgetMixinTest, MentionNamesFilterInAnyScriptAndAcrossASpace) {
  QList<UserEntity> users;
  for (const auto& [id, name] : QList<std::pair<qint64, QString>>{{1, QString::fromUtf8("Дмитрий Петров")},
                                                                  {2, QString::fromUtf8("José Álvarez")},
                                                                  {3, "John Smith"},
                                                                  {4, QString::fromUtf8("José Núñez")}}) {
    UserEntity u;
    u.userId = id;
    u.fullName = name;
    // None of the queries below occurs in these addresses, so a match can come just from the name.
    u.email = QStringLiteral("user%1@example.test").arg(id);
    users.append(u);
  }
  const MentionCandidates candidates(users);
  // A query may run across the space between names: john s finds John Smith, while john x finds
  // nobody. A trailing space does not lose the match.
  const QList<std::pair<QString, QList<qint64>>> cases{
      {QString::fromUtf8("дми"), {1}},  {QString::fromUtf8("Дмитрий П"), {1}}, {QString::fromUtf8("josé á"), {2}},
      {"john s", {3}},                  {"john x", {}},                         {QString::fromUtf8("дмитрий "), {1}},
      // Accents and case never hide a name; a decomposed accent typed in the query neither.
      {"jose", {2, 4}},                 {"JOSE NUNEZ", {4}},                    {QString::fromUtf8("nuñ"), {4}},
      {QString::fromUtf8("Nun\u0303"), {4}}, {"alvarez", {2}},
  };
  for (const auto& [query, expected] : cases) {
    SCOPED_TRACE(query.toStdString());
    QList<qint64> ids;
    for (const UserEntity& u : candidates.filter(query, {})) ids.append(u.userId);
    // Lists are compared in order, so jose must also give 2 before 4, the order in which the users
    // were supplied.
    EXPECT_EQ(ids, expected);
  }
}

TEST(ChatWidgetMixinTest, APastedTextReplacesTheSelection) {
  WidgetComposer composer;
  // Selects world, units 6 to 11. The five letters of the paste take its place, which leaves the
  // caret at 6 + 5 = 11.
  composer.mixin.messageController()->setValue("hello world", 6, 11);
  PasteCapture text;
  text.kind = PasteCapture::Kind::text;
  text.text = "there";
  composer.mixin.handleCaptured(text);
  EXPECT_EQ(composer.mixin.messageController()->text(), "hello there");
  EXPECT_EQ(composer.mixin.messageController()->selectionBase(), 11);
  // A text set from outside has no selection: the paste goes to the end.
  composer.mixin.messageController()->setText("a");
  composer.mixin.handleCaptured(text);
  EXPECT_EQ(composer.mixin.messageController()->text(), "athere");
  // With a field listening, the text goes to it to be taken as typed.
  QSignalSpy pasted(&composer.mixin, &ChatWidgetMixin::textPasted);
  composer.mixin.handleCaptured(text);
  ASSERT_EQ(pasted.size(), 1);
  EXPECT_EQ(pasted[0].at(0).toString(), "there");
  EXPECT_EQ(composer.mixin.messageController()->text(), "athere");
}

TEST(ChatWidgetMixinTest, ACallLinkNeedsAWebMeetingServer) {
  // The room name is random, so the test checks its shape: two listed words and a number from 1000
  // to 9999. The doubled slash at the end of the server address must shrink to one.
  const QRegularExpression room(
      "^https://meet\\.test/(alpha|bravo|charlie|delta|echo|foxtrot)-(team|sync|room|standup|review|meeting)-"
      "[1-9][0-9]{3}#config\\.startWithVideoMuted=true$");
  EXPECT_TRUE(room.match(ChatWidgetMixin::callLink(QString("https://meet.test//"))).hasMatch());
  // A missing, empty or slashes-only address, or one with a scheme other than the web's, gives an
  // empty link instead of a broken one.
  for (const std::optional<QString>& url :
       {std::optional<QString>(), std::optional<QString>(""), std::optional<QString>("///"),
        std::optional<QString>("ftp://meet.test"), std::optional<QString>("javascript:alert(1)")}) {
    EXPECT_EQ(ChatWidgetMixin::callLink(url), "") << url.value_or("none").toStdString();
  }
}

TEST(ChatWidgetMixinTest, OnlyUploadsOfTheOrganizationCountAsAttachments) {
  // baseUrl is shared by the whole process, so it is put back at the end. The loop uses EXPECT,
  // which lets a failing row carry on to that restore; ASSERT would return before it.
  const QString saved = AppConstants::baseUrl;
  AppConstants::baseUrl = "https://chat.test";
  // Scheme, host and port must all match the organization's address. Host case is ignored and :443
  // equals the https default, while :8443 or plain http is another origin. A relative link counts
  // when it starts with a slash.
  const QList<std::pair<QString, bool>> cases{
      {"/user_uploads/2/ab/a.pdf", true},
      {"https://chat.test/user_uploads/2/ab/a.pdf", true},
      {"https://CHAT.test:443/user_uploads/2/ab/a.pdf", true},
      {"https://chat.test:8443/user_uploads/2/ab/a.pdf", false},
      {"http://chat.test/user_uploads/2/ab/a.pdf", false},
      {"https://other.test/user_uploads/2/ab/a.pdf", false},
      {"https://chat.test/#narrow/stream/1", false},
      {"https://example.test", false},
      {"user_uploads/2/a.pdf", false},
  };
  for (const auto& [link, upload] : cases) EXPECT_EQ(ChatCubitMixin::isUploadLink(link), upload) << link.toStdString();
  AppConstants::baseUrl = saved;
}

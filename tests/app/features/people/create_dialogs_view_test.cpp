// The create dialogs: name and description checks, the direct, group and topic
// dialogs against fakes, and a channel created on the development server that
// joins the chat list and opens; with pictures.

#include "../../data/messages/messages_chain_fixture.h"

#include "features/conversation/open_chat_mixin.h"
#include "features/channel_info/add_subscriber_dialog_state.h"
#include "features/channel_info/channel_members_info_cubit.h"
#include "data/channels/datasources/channels_remote_data_source_impl.h"
#include "data/channels/repositories_impl/channels_repository_impl.h"
#include "data/users/repositories_impl/users_repository_impl.h"
#include "features/create_chat/create_channel_dialog_state.h"
#include "features/create_chat/create_chat_cubit.h"
#include "features/create_chat/create_chat_dialogs.h"
#include "features/create_chat/create_people_chat_dialog_state.h"
#include "features/create_chat/create_topic_dialog_state.h"
#include "features/direct_messages/direct_messages_cubit.h"
#include "features/messenger/folders/folder_dialog_state.h"
#include "features/messenger/messenger_cubit.h"
#include "services/real_time/multi_polling_service.h"
#include "support/recording_open_chat.h"

#include "people_fakes.h"
#include "people_view_support.h"

#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QUrlQuery>

using namespace create_chat_validation;
using people_testing::person;
using testing_support::await;
using testing_support::RecordingOpenChat;

// Checks the text rules first by themselves and then through the state of the channel dialog,
// where they decide both the error text and whether "Create" is on.
TEST(CreateChatValidation, TrimmedLengthInCodeUnitsAgainstTheLimit) {
  const QString empty = QStringLiteral("Enter channel name");
  struct Case {
    QString text;
    std::optional<QString> expected;
  };
  // With a limit of 5, "  abcde \t" has nine characters but five once trimmed and passes. The
  // emoji takes two code units, so "abc" with it makes 5 and passes, "abcd" with it makes 6 and
  // fails.
  const QList<Case> names = {
      {"", empty},
      {"   ", empty},
      {"abcde", std::nullopt},
      {"  abcde \t", std::nullopt},  // at the limit once trimmed
      {"abcdef", "Maximum 5 characters"},
      {QStringLiteral("abc\U0001F600"), std::nullopt},  // a surrogate pair counts two
      {QStringLiteral("abcd\U0001F600"), "Maximum 5 characters"},
  };
  for (const Case& c : names) EXPECT_EQ(validateName(c.text, 5, empty), c.expected) << c.text.toStdString();
  // Blank text is fine for a description, unlike for a name, as the description is optional.
  EXPECT_EQ(validateDescription("   ", 5), std::nullopt);
  EXPECT_EQ(validateDescription("abcdef", 5), std::optional<QString>("Maximum 5 characters"));

  // Without stored limits: the server's defaults.
  const Limits limits = selectedOrganizationLimits();
  EXPECT_EQ(limits.maxNameLength, 60);
  EXPECT_EQ(limits.maxDescriptionLength, 1024);

  // The dialog shows nothing before typing and keeps "Create" off for blanks.
  CreateChannelDialogState dialog({}, 1, Limits{5, 10});
  // Submitting is already off although no error is shown: an untouched field is invalid but not
  // yet reported.
  EXPECT_FALSE(dialog.canSubmit());
  EXPECT_EQ(dialog.nameErrorText(), QString());
  dialog.setName("   ");
  EXPECT_EQ(dialog.nameErrorText(), empty);
  EXPECT_FALSE(dialog.canSubmit());
  // Four characters as typed, two once trimmed, within the limit of 5.
  dialog.setName(" ok ");
  EXPECT_TRUE(dialog.canSubmit());
  // Twelve characters against a limit of 10. The name is still valid, so the description alone
  // turns submitting off.
  dialog.setDescription("far too long");
  EXPECT_EQ(dialog.descriptionErrorText(), "Maximum 10 characters");
  EXPECT_FALSE(dialog.canSubmit());
}

// Both helpers keep the order of the ids they get and put the own id last unless it is already
// there: {5, 3} with own id 1 gives 5, 3, 1, while {1, 5} stays as it is. An own id of -1 adds
// nothing.
TEST(CreateChatMenu, GroupMembersEndWithTheOwnIdOnceAndNeverMinusOne) {
  EXPECT_EQ(CreateChatDialogs::groupMemberIds({5, 3}, 1).toList(), (QList<qint64>{5, 3, 1}));
  EXPECT_EQ(CreateChatDialogs::groupMemberIds({1, 5}, 1).toList(), (QList<qint64>{1, 5}));
  EXPECT_EQ(CreateChatDialogs::groupMemberIds({5}, -1).toList(), (QList<qint64>{5}));
  EXPECT_EQ(CreatePeopleChatDialogState::directMemberIds(5, 1).toList(), (QList<qint64>{5, 1}));
  EXPECT_EQ(CreatePeopleChatDialogState::directMemberIds(1, 1).toList(), (QList<qint64>{1}));
  EXPECT_EQ(CreatePeopleChatDialogState::directMemberIds(5, -1).toList(), (QList<qint64>{5}));
}

namespace {

// The people dialogs over fake repositories.
class PeopleDialogsView : public ::testing::Test {
 protected:
  void SetUp() override {
    // User 1 is the own user in all these dialogs, 4 is deactivated and 2 is the one with an
    // active presence. The expected orders follow from this: Anna (2) first as active, then Boris
    // (3), Dmitri (5) and Iago (1) by name.
    people->people = {person(1, "Iago Rossi", "iago@x"), person(2, "Anna Karenina", "anna@x"),
                      person(3, "Boris Petrov", "boris@x"), person(4, "Yorick Jester", "yorick@x", false),
                      person(5, "Dmitri Karamazov", "dmitri@x")};
    people->presences = {{"anna@x", people_testing::presence(PresenceStatus::active)}};
  }
  // Returns the cubit after its users have been loaded, so a dialog state built on it has people
  // to list from the start. Every call makes a new cubit, and one dialog leaves nothing behind for
  // the next.
  std::shared_ptr<DirectMessagesCubit> loadedPeople() {
    auto cubit = std::make_shared<DirectMessagesCubit>(std::make_shared<GetAllPresencesUseCase>(people),
                                                       std::make_shared<GetUsersUseCase>(people),
                                                       std::make_shared<GetMessagesUseCase>(holders.messages));
    await(cubit->getUsers());
    return cubit;
  }
  bool openDirect(QSize size = {1280, 800}) {
    // The window shows the state through a plain pointer. It has to be closed before the
    // assignment below destroys the state of an earlier opening.
    host.close();
    state = std::make_unique<CreatePeopleChatDialogState>(loadedPeople(), opener, 1);
    return host.open("CreateDmChatDialog { objectName: \"dialog\"; dialogState: hostState }", state.get(), size);
  }
  bool openGroup(QSize size = {1280, 800}) {
    host.close();
    // The extra callback is what makes this the group variant. It runs when "Create" is pressed,
    // long after the assignment to `state` has ended, so it may use that member. It asks the
    // dialog to close and then opens a chat with no channel (-1) for the ticked people and the own
    // user.
    state = std::make_unique<CreatePeopleChatDialogState>(loadedPeople(), opener, 1, [this](const OrderedIdSet& ticked) {
      Q_EMIT state->closeRequested();
      static_cast<OpenChatMixin&>(*opener).openChat(nullptr, -1, CreateChatDialogs::groupMemberIds(ticked, 1));
    });
    return host.open("CreateGroupChatDialog { objectName: \"dialog\"; dialogState: hostState }", state.get(), size);
  }
  bool openTopic(QSize size = {1280, 800}) {
    host.close();
    // 42 is the channel the topic belongs to, and the test finds it again as the id of the
    // recorded request.
    topic = std::make_unique<CreateTopicDialogState>(42, nullptr, opener, 60);
    return host.open("CreateTopicDialog { objectName: \"dialog\"; dialogState: hostState }", topic.get(), size);
  }

  conversation_testing::Holders holders;
  std::shared_ptr<people_testing::PeopleRepository> people = std::make_shared<people_testing::PeopleRepository>();
  std::shared_ptr<RecordingOpenChat> opener = std::make_shared<RecordingOpenChat>();
  std::unique_ptr<CreatePeopleChatDialogState> state;
  std::unique_ptr<CreateTopicDialogState> topic;
  // Stays the last member: members are destroyed in reverse order, so the window goes before the
  // states it points to.
  people_testing::DialogHost host;
};

}  // namespace

TEST_F(PeopleDialogsView, TheOwnEntryOfTheDirectDialogGivesOneMember) {
  ASSERT_TRUE(openDirect()) << host.errors.toStdString();
  // Active first, then by name; the deactivated user is not offered.
  QList<qint64> shown;
  for (const auto& row : state->picker()->users()->rows()) shown << row.userId;
  EXPECT_EQ(shown, (QList<qint64>{2, 3, 5, 1}));

  host.item("dmSearch")->forceActiveFocus();
  // No name contains "zzz", so the empty notice must appear. The text is cleared afterwards
  // because the own row has to be back before it can be clicked.
  host.type("zzz");
  ASSERT_NE(host.waitItem("dmEmpty"), nullptr);
  host.item("dmSearch")->setProperty("text", QString());

  QQuickItem* own = host.waitItem("dmRow_1");
  ASSERT_NE(own, nullptr);
  host.click(own);
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.closed(); }));
  ASSERT_EQ(opener->requests.size(), 1);
  EXPECT_FALSE(opener->requests[0].channel);
  EXPECT_EQ(opener->requests[0].id, -1);
  // A chat with oneself has one member, not the own id twice. The -1 above marks it as a chat of
  // people and not a channel.
  EXPECT_EQ(opener->requests[0].userIds, (QList<qint64>{1}));
}

TEST_F(PeopleDialogsView, TheGroupDialogOpensTheTickedPeopleWithTheOwnIdOnce) {
  ASSERT_TRUE(openGroup()) << host.errors.toStdString();
  // Nobody is ticked yet, and a group needs at least one person besides the own user.
  EXPECT_FALSE(host.item("groupCreate")->isEnabled());
  const auto shown = [&] {
    QList<qint64> ids;
    for (const auto& row : state->picker()->users()->rows()) ids << row.userId;
    return ids;
  };
  // The own user is a member anyway: not offered.
  EXPECT_EQ(shown(), (QList<qint64>{2, 3, 5}));
  EXPECT_EQ(host.item("groupRow_1"), nullptr);
  // Goes past the list straight to the picker: the own id is refused there too, not merely left
  // out of the rows.
  state->picker()->toggle(1);
  EXPECT_EQ(state->picker()->selectedCount(), 0);
  // Ticking leaves the rows under the pointer where they are.
  host.click(host.waitItem("groupRow_5"));
  // 5 was ticked before 3. That order is kept for the request at the end, although the list shows
  // 3 above 5.
  host.click(host.waitItem("groupRow_3"));
  EXPECT_EQ(shown(), (QList<qint64>{2, 3, 5}));
  host.item("groupSearch")->forceActiveFocus();
  host.type("anna");  // hides both ticked people
  // The search does not have to take effect at once, so the test waits for the single row before
  // going on.
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->picker()->users()->rowCount() == 1; }));
  host.item("groupSearch")->setProperty("text", QString());
  // The next result lists the ticked people first, in list order.
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown() == QList<qint64>{3, 5, 2}; }));
  // The ticked people are hidden again when "Create" is clicked. It must still be on and must
  // still take them.
  host.type("anna");
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->picker()->users()->rowCount() == 1; }));
  ASSERT_TRUE(host.item("groupCreate")->isEnabled());
  host.click(host.item("groupCreate"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.closed(); }));
  ASSERT_EQ(opener->requests.size(), 1);
  // In the order of ticking, 5 before 3, with the own id added last.
  EXPECT_EQ(opener->requests[0].userIds, (QList<qint64>{5, 3, 1}));
}

TEST_F(PeopleDialogsView, ABlankTopicOpensNothingAndANameOpensTheChannelAsTyped) {
  ASSERT_TRUE(openTopic()) << host.errors.toStdString();
  // Unlike in the channel and group dialogs the button is on from the start. Pressing it with an
  // empty field brings up the error instead of a topic.
  EXPECT_TRUE(host.item("topicCreate")->isEnabled());
  host.click(host.item("topicCreate"));
  EXPECT_EQ(topic->nameErrorText(), "Enter topic name");
  host.item("topicName")->forceActiveFocus();
  host.type("   ");
  // Return submits like the button and has to be refused for blanks in the same way: nothing is
  // opened and the dialog stays.
  QTest::keyClick(host.view->window(), Qt::Key_Return);
  EXPECT_TRUE(opener->requests.isEmpty());
  EXPECT_FALSE(host.closed());

  host.item("topicName")->setProperty("text", QStringLiteral(" plans "));
  EXPECT_EQ(topic->nameErrorText(), QString());
  host.click(host.item("topicCreate"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.closed(); }));
  ASSERT_EQ(opener->requests.size(), 1);
  EXPECT_TRUE(opener->requests[0].channel);
  EXPECT_EQ(opener->requests[0].id, 42);
  // The spaces around the topic name are kept. A channel name is trimmed instead, as the test with
  // "roadmap" further down shows.
  EXPECT_EQ(opener->requests[0].topicName, QStringLiteral(" plans "));
}

// The field takes the keys as the dialog starts to show: what is typed during
// its enter transition is not lost, Tab stays inside, Escape gives the keys back.
TEST_F(PeopleDialogsView, KeysTypedWhileADialogOpensLandInItsField) {
  auto members = std::make_shared<ChannelMembersInfoCubit>(std::make_shared<GetUsersUseCase>(people),
                                                           std::make_shared<GetAllPresencesUseCase>(people),
                                                           std::make_shared<AddSubscribersToChannelUseCase>(people));
  // User 1 is made the sole member, so the subscriber dialog below gets both the list of all users
  // and a loaded member list.
  await(members->getUsers({1}));
  const QList<DmUserEntity> all = await(members->getAllUsersForDialog());
  CreatePeopleChatDialogState direct(loadedPeople(), opener, 1);
  // The callback may be empty since nothing is submitted here. Passing one is enough to get the
  // group variant.
  CreatePeopleChatDialogState group(loadedPeople(), opener, 1, [](const OrderedIdSet&) {});
  CreateTopicDialogState topicState(42, nullptr, opener, 60);
  CreateChannelDialogState channel({loadedPeople(), nullptr, nullptr, opener}, 1, Limits{});
  FolderDialogState folder(nullptr, FolderDialogState::Create);
  AddSubscriberToChannelDialogState subscribers(QStringLiteral("design"), all, members->loadedUsers(), members.get());
  // The window goes before the states it shows, also when a check stops the test.
  const auto closeHost = qScopeGuard([&] { host.close(); });
  // One row per dialog type: the component to load, the state it is bound to, and the object name
  // of the field that must receive the keys.
  struct Case {
    QByteArray dialog;
    QObject* state;
    QString field;
  };
  const QList<Case> cases = {
      {"CreateDmChatDialog", &direct, "dmSearch"},
      {"CreateGroupChatDialog", &group, "groupSearch"},
      {"CreateTopicDialog", &topicState, "topicName"},
      {"CreateChannelDialog", &channel, "channelName"},
      {"FolderFormDialog", &folder, "folderNameField"},
      {"AddSubscriberToChannelDialog", &subscribers, "addSubscriberSearch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog.toStdString());
    // Loads the dialog without opening it. The open call is made separately below, so that keys
    // can be sent before any event is handled.
    ASSERT_TRUE(host.load(c.dialog + " { objectName: \"dialog\"; dialogState: hostState }", c.state))
        << host.errors.toStdString();
    QQuickItem* before = host.view->root();
    // Gives the focus a known place outside the dialog, which is compared again after Escape.
    before->forceActiveFocus();
    QMetaObject::invokeMethod(host.dialog, "open");
    // No event has been handled since: the enter transition has not ended.
    ASSERT_FALSE(host.dialog->property("opened").toBool());
    // Typed before the wait for "opened". If the field took the focus only at the end of the
    // transition, the first letters would be missing from the text compared below.
    host.type("kw channel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.dialog->property("opened").toBool(); }));
    QQuickItem* field = host.item(c.field);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("kw channel"));

    const auto keysInside = [&] {
      // Climbs from the focused item through its parents. Reaching the popup item means the focus
      // is inside, running out of parents means it has left the dialog or that no item has it.
      for (QQuickItem* at = host.view->window()->activeFocusItem(); at; at = at->parentItem()) {
        if (at == host.popupItem()) return true;
      }
      return false;
    };
    EXPECT_TRUE(keysInside());
    // The check follows each press instead of the last one, since the focus could leave the dialog
    // and come back. The message names the press that failed.
    for (int i = 0; i < 12; ++i) {
      QTest::keyClick(host.view->window(), Qt::Key_Tab);
      ASSERT_TRUE(keysInside()) << "Tab " << i + 1 << " left the dialog";
    }
    QTest::keyClick(host.view->window(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.closed(); }));
    // Closing has to hand the focus back to the item that had it before the dialog opened.
    EXPECT_TRUE(before->hasActiveFocus());
    host.close();
  }
}

TEST_F(PeopleDialogsView, Pictures) {
  // The callback is given a size and opens the dialog anew in it. A null window tells the caller
  // that the dialog could not be opened.
  people_testing::DialogHost::shoot("create_dm_chat", [&](QSize size) -> QQuickWindow* {
    return openDirect(size) ? host.view->window() : nullptr;
  });
  people_testing::DialogHost::shoot("create_group_chat", [&](QSize size) -> QQuickWindow* {
    if (!openGroup(size)) return nullptr;
    // Ticks one person, so the picture has a selected row next to unselected ones.
    state->picker()->toggle(3);
    // The keys on the list: its current row is ringed.
    if (QQuickItem* list = host.waitItem(QStringLiteral("groupList"))) list->forceActiveFocus(Qt::TabFocusReason);
    return host.view->window();
  });
  people_testing::DialogHost::shoot("create_topic", [&](QSize size) -> QQuickWindow* {
    if (!openTopic(size)) return nullptr;
    // A blank name makes the error text part of the picture.
    topic->setName("   ");
    return host.view->window();
  });
  SUCCEED();
}

namespace {

// Drives the channel dialog with repositories that talk to the development server. The holders
// connect the parts: one cubit supplies the people to pick, one sends the request, and the
// messenger's list receives the new channel. Opening the chat is merely recorded by a fake, so a
// test can read which channel would have been shown.
class CreateChannelDialogServerTest : public messages_testing::MessagesChainTest {
 protected:
  void SetUp() override {
    // Has to come first: the client, the repository and the organization id used below are set up
    // by the base class.
    MessagesChainTest::SetUp();
    saved = AppConstants::selectedOrganizationId;
    // A static value shared by the whole process, which is why the earlier one is saved above and
    // restored in TearDown.
    AppConstants::selectedOrganizationId = organizationId;
    auto users = std::make_shared<UsersRepositoryImpl>(std::make_shared<UsersRemoteDataSourceImpl>(client));
    auto channels = std::make_shared<ChannelsRepositoryImpl>(std::make_shared<ChannelsRemoteDataSourceImpl>(client));
    holders.directMessages = std::make_shared<DirectMessagesCubit>(std::make_shared<GetAllPresencesUseCase>(users),
                                                                   std::make_shared<GetUsersUseCase>(users),
                                                                   std::make_shared<GetMessagesUseCase>(repository));
    holders.createChat = std::make_shared<CreateChatCubit>(std::make_shared<CreateChannelUseCase>(channels));
    holders.messenger = std::make_shared<MessengerCubit>(
        nullptr, nullptr, nullptr, nullptr, std::make_shared<GetMessagesUseCase>(repository), nullptr, polling, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    holders.messenger->resetState(organizationId);
    holders.opener = opener;
  }
  void TearDown() override {
    AppConstants::selectedOrganizationId = saved;
    MessagesChainTest::TearDown();
  }
  bool open(QSize size = {1280, 800}) {
    // Closed first for the same reason as in the people dialogs: the assignment below destroys the
    // state that an open window still points to.
    host.close();
    state = std::make_unique<CreateChannelDialogState>(holders, me.userId, Limits{});
    // The people arrive after the state has been built, but before the window opens. The state
    // holds the same cubit and so can still get at them.
    await(holders.directMessages->getUsers());
    return host.open("CreateChannelDialog { objectName: \"dialog\"; dialogState: hostState }", state.get(), size);
  }

  std::optional<qint64> saved;
  std::shared_ptr<MultiPollingService> polling =
      std::make_shared<MultiPollingService>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  std::shared_ptr<RecordingOpenChat> opener = std::make_shared<RecordingOpenChat>();
  CreateChannelDialogState::Holders holders;
  std::unique_ptr<CreateChannelDialogState> state;
  // Declared last and so destroyed first, before the state its window shows.
  people_testing::DialogHost host;
};

}  // namespace

TEST_F(CreateChannelDialogServerTest, ATickedUserHiddenBySearchIsSubscribedAndTheChannelOpens) {
  ASSERT_TRUE(open()) << host.errors.toStdString();
  EXPECT_FALSE(host.item("channelCreate")->isEnabled());
  host.item("channelName")->forceActiveFocus();
  // The spaces are typed on purpose: the form must carry "roadmap" without them.
  host.type("  roadmap ");
  host.click(host.waitItem("channelInviteOnly"));
  host.item("channelSearch")->forceActiveFocus();
  host.type("othel");
  host.click(host.waitItem("channelRow_10"));
  // Replaces the search with one that user 10 does not match. Waiting until the row is gone makes
  // sure that the subscriber below comes from the kept selection and not from the visible rows.
  host.item("channelSearch")->setProperty("text", QStringLiteral("prosp"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.item("channelRow_10") == nullptr; }));
  // Loading the people has already caused requests. After clearing, what is recorded belongs to
  // the click on "Create".
  server().clearRequests();
  host.click(host.item("channelCreate"));
  // Waits up to ten seconds instead of the usual five, as the dialog closes only after an exchange
  // with the server.
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.closed(); }, 10000));

  const QList<QJsonObject> posts = requestsTo(QStringLiteral("/api/v1/channels/create"));
  ASSERT_EQ(posts.size(), 1);
  // Parsed without replacing "+" first, which is enough here because none of the compared values
  // contains a space.
  const QUrlQuery form(posts[0]["body"].toString());
  EXPECT_EQ(form.queryItemValue("name"), "roadmap");
  // The ticked user comes first and the own id last, as in the group dialog.
  EXPECT_EQ(form.queryItemValue("subscribers", QUrl::FullyDecoded), QStringLiteral("[10,%1]").arg(me.userId));
  EXPECT_EQ(form.queryItemValue("invite_only"), "true");
  // The description was never filled in, so its key is left out of the form.
  EXPECT_FALSE(form.hasQueryItem("description"));

  ASSERT_EQ(opener->requests.size(), 1);
  EXPECT_TRUE(opener->requests[0].channel);
  // The server chose this id, so it is taken from the recorded request. The same id must then be
  // in the messenger's list, which ties the opened chat to the listed one.
  const qint64 channelId = opener->requests[0].id;
  bool listed = false;
  for (const ChatEntity& chat : holders.messenger->state().chats) listed |= chat.channelId == channelId;
  EXPECT_TRUE(listed);
}

TEST_F(CreateChannelDialogServerTest, ATakenNameShowsUnderTheFieldAndPictures) {
  ASSERT_TRUE(open()) << host.errors.toStdString();
  host.item("channelName")->forceActiveFocus();
  host.type("design");
  host.click(host.item("channelCreate"));
  // The name passes the checks made while typing, and it is the server that refuses it. The error
  // therefore appears some time after the click and has to be waited for.
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->nameErrorText() == "A channel with this name already exists"; }));
  EXPECT_FALSE(host.closed());
  // After the refusal the dialog is still open and the button is on again, so another name can be
  // tried without starting over.
  EXPECT_TRUE(host.item("channelCreate")->isEnabled());
  EXPECT_TRUE(opener->requests.isEmpty());

  people_testing::DialogHost::shoot("create_channel", [&](QSize size) -> QQuickWindow* {
    // Opens a new dialog for every size, so the refused name from above is not in the pictures.
    if (!open(size)) return nullptr;
    state->setName("x");
    // 1100 characters are more than the default limit of 1024, which brings the description error
    // into the picture.
    state->setDescription(QString(1100, QLatin1Char('d')));
    state->picker()->toggle(12);
    return host.view->window();
  });
}

// Folders and pins of the chat list holder: the folder load's rules over a
// listed set, and a folder's whole life against the development server.

#include "../../data/messages/messages_chain_fixture.h"

#include "core/dependency_injection/container.h"
#include "data/korvane/datasources/folders_remote_data_source.h"
#include "data/korvane/repositories_impl/folder_membership_repository_impl.h"
#include "data/korvane/repositories_impl/folder_repository_impl.h"
#include "data/korvane/repositories_impl/pinned_chats_repository_impl.h"
#include "data/users/repositories_impl/users_repository_impl.h"
#include "domain/channels/usecases/channels_use_cases.h"
#include "domain/korvane/usecases/folder_use_cases.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "features/messenger/folders/select_folders_dialog_state.h"
#include "features/messenger/messenger_cubit.h"
#include "services/real_time/multi_polling_service.h"

#include <QSignalSpy>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using testing_support::await;

// These tests drive MessengerCubit's folder handling in two setups. The plain tests give it an
// in-memory repository and null for most other use cases, so a load's ordering, emitting and timer
// rules show without a network. The dev server tests build it over the real repositories, a
// database and a live server, change data through the cubit or behind its back, and compare its
// state with what the server holds. Both setups share the static
// AppConstants::selectedOrganizationId, which is saved first and put back at the end. State is
// mostly read only after the cubit's task has been awaited.
FolderEntity listedFolder(const QString& uuid, FolderSystemType type = FolderSystemType::created) {
  FolderEntity folder;
  folder.uuid = uuid;
  folder.title = uuid;
  folder.backgroundColor = QColor(Qt::blue);
  folder.systemType = type;
  return folder;
}

// Folders as a server would list them; a created folder is answered as sent.
class ListedFolders : public FolderRepository {
 public:
  // Takes any organization id and counts the call, so a test can tell a load that was skipped from
  // one that got an empty answer.
  QCoro::Task<QList<FolderEntity>> getFolders(qint64) override {
    ++asked;
    co_return QList<FolderEntity>(listed);
  }
  // The new folder is recorded in `added` but not put into `listed`. A later getFolders()
  // therefore does not return it unless the test copies it there.
  QCoro::Task<FolderEntity> addFolder(CreateFolderEntity folder) override {
    added.append(folder);
    FolderEntity made = listedFolder(QStringLiteral("made-") + folder.title, folder.systemType);
    made.title = folder.title;
    made.backgroundColor = folder.color;
    co_return made;
  }
  // Without a co_ keyword this is a plain function, so the exception leaves at the call itself and
  // not when a task is awaited.
  QCoro::Task<FolderEntity> updateFolder(UpdateFolderEntity) override { throw std::runtime_error("unused"); }
  QCoro::Task<> deleteFolder(DeleteFolderEntity) override { co_return; }

  // Tests replace or edit this between loads to play a server whose folders have changed.
  QList<FolderEntity> listed;
  QList<CreateFolderEntity> added;
  int asked = 0;
};

// Keeps the list's order, so comparing the result checks the position of each folder as well as
// its title.
QStringList titles(const QList<FolderEntity>& folders) {
  QStringList out;
  for (const auto& folder : folders) out.append(folder.title);
  return out;
}

TEST(MessengerFoldersTest, LoadPutsTheAllFolderFirstAndEmitsOnlyForANewSet) {
  const auto saved = AppConstants::selectedOrganizationId;
  AppConstants::selectedOrganizationId = 1;
  // `listed` is what the repository answers, `shown` the titles expected in order, and `creates`
  // whether the load has to add the missing "All" folder itself.
  struct Case {
    const char* name;
    QList<FolderEntity> listed;
    QStringList shown;
    bool creates;
  };
  const QList<Case> cases{
      {"no All folder", {listedFolder("A"), listedFolder("B")}, {"All", "A", "B"}, true},
      {"All third", {listedFolder("A"), listedFolder("B"), listedFolder("All", FolderSystemType::all)}, {"All", "A", "B"}, false},
      {"All first", {listedFolder("All", FolderSystemType::all), listedFolder("A")}, {"All", "A"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto repository = std::make_shared<ListedFolders>();
    repository->listed = c.listed;
    // Only the add and get use cases are real. Everything else is null, so loadFolders() and
    // close() have to work without touching the others.
    MessengerCubit cubit(std::make_shared<AddFolderUseCase>(repository), std::make_shared<GetFoldersUseCase>(repository),
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr);
    await(cubit.loadFolders());
    EXPECT_EQ(titles(cubit.state().folders), c.shown);
    // The title alone would not prove this: a folder the user created could also be called "All",
    // so the type is checked too.
    EXPECT_EQ(cubit.state().folders[0].systemType, FolderSystemType::all);
    // Stops the test on a wrong count, since the lines below read element 0. When "All" was listed
    // already, nothing may be added, wherever it stood.
    ASSERT_EQ(repository->added.size(), c.creates ? 1 : 0);
    if (c.creates) {
      EXPECT_EQ(repository->added[0].title, "All");
      // rgba() includes the alpha byte, so the leading FF demands an opaque colour as well as the
      // right shade.
      EXPECT_EQ(repository->added[0].color.rgba(), 0xFFFF8438u);
      EXPECT_EQ(repository->added[0].systemType, FolderSystemType::all);
    }

    // The same folders again: nothing is emitted.
    repository->listed = cubit.state().folders;
    // Created after the first load, so only what the second load emits is counted. The list now
    // includes "All", which also keeps this load from creating it again.
    QSignalSpy changes(&cubit, &CubitBase::stateChanged);
    await(cubit.loadFolders());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(titles(cubit.state().folders), c.shown);

    // Renamed and reordered on another device: the refresh follows, "All" still first.
    std::reverse(repository->listed.begin(), repository->listed.end());
    // After the reversal "All" is last, so index 0 is an ordinary folder. With A and B, the listed
    // All, A, B becomes B, A, All and then Renamed, A, All.
    repository->listed[0].title = "Renamed";
    // Builds the same change without "All": A, B is reversed to B, A, then becomes Renamed, A, and
    // "All" goes back in front, giving All, Renamed, A.
    QStringList expected = c.shown.mid(1);
    std::reverse(expected.begin(), expected.end());
    expected[0] = "Renamed";
    expected.prepend("All");
    await(cubit.loadFolders());
    EXPECT_EQ(titles(cubit.state().folders), expected);

    // A new folder elsewhere shows at the next load; one refresh timer per holder.
    repository->listed.append(listedFolder("New"));
    await(cubit.loadFolders());
    EXPECT_EQ(cubit.state().folders.size(), c.shown.size() + 1) << titles(cubit.state().folders).join(",").toStdString();
    // Four loads have run on this cubit by now. Finding one child timer shows that a load reuses
    // the running timer and does not stack up another. The interval is in milliseconds, so it
    // fires once a minute.
    const auto timers = cubit.findChildren<QTimer*>();
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers[0]->interval(), 60000);
    EXPECT_TRUE(timers[0]->isActive());
    // The cubit is still in scope on the next line, so it is close() that has to stop the timer
    // and not the destructor.
    cubit.close();
    EXPECT_FALSE(timers[0]->isActive());
  }
  AppConstants::selectedOrganizationId = saved;
}

// The holder over the real chain: messages, folders, memberships and pins on the server.
// A signed-out organization is not asked for its folders (it would answer 401);
// the refresh keeps running for when it is signed in again.
TEST(MessengerFoldersTest, ASignedOutOrganizationIsNotAsked) {
  const auto saved = AppConstants::selectedOrganizationId;
  AppConstants::selectedOrganizationId = 1;
  auto repository = std::make_shared<ListedFolders>();
  // The service is built with nothing behind it, because this test uses it only to remember which
  // organizations are signed out.
  auto polling = std::make_shared<MultiPollingService>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  MessengerCubit cubit(std::make_shared<AddFolderUseCase>(repository), std::make_shared<GetFoldersUseCase>(repository),
                       nullptr, nullptr, nullptr, nullptr, polling, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr);
  await(cubit.loadFolders());
  EXPECT_EQ(repository->asked, 1);
  // The id has to equal the selected organization set above, since that is the one the load is
  // made for.
  polling->markSignedOut(1);
  await(cubit.loadFolders());
  // Still 1: the second load ended before it reached getFolders(). The first load shows that the
  // same cubit does ask while the organization is signed in.
  EXPECT_EQ(repository->asked, 1);
  ASSERT_EQ(cubit.findChildren<QTimer*>().size(), 1);
  EXPECT_TRUE(cubit.findChildren<QTimer*>()[0]->isActive());
  cubit.close();
  AppConstants::selectedOrganizationId = saved;
}

// Runs the cubit over real repositories, with the base fixture supplying the server, client,
// database and message repository. The helpers read the cubit's current state or the server's
// request log.
class MessengerFoldersDevServerTest : public messages_testing::MessagesChainTest {
 protected:
  void SetUp() override {
    // Has to come first, because the organization id, client, database and message repository used
    // below come from the base fixture.
    MessagesChainTest::SetUp();
    saved = AppConstants::selectedOrganizationId;
    AppConstants::selectedOrganizationId = organizationId;
    // The two folder data sources below take no client argument, so this test's client is put into
    // the container before they are built. Any earlier registration is removed first. The users
    // data source gets the client directly.
    Container::instance().unregister<HttpClient>();
    Container::instance().registerSingleton<HttpClient>(client);

    // Each data source is shared: `folders` by the folder and membership repositories, `items` by
    // memberships and pins. The local sources likewise all sit on the one test database.
    auto folders = std::make_shared<FoldersRemoteDataSource>();
    auto items = std::make_shared<FolderItemsRemoteDataSource>();
    auto folderRepository = std::make_shared<FolderRepositoryImpl>(
        std::make_shared<FolderLocalDataSource>(std::make_shared<FolderDao>(database)), folders);
    auto membership = std::make_shared<FolderMembershipRepositoryImpl>(
        items, folders, std::make_shared<FolderMembershipLocalDataSource>(std::make_shared<FolderItemDao>(database)));
    auto pins = std::make_shared<PinnedChatsRepositoryImpl>(
        items, std::make_shared<PinnedChatsLocalDataSource>(std::make_shared<PinnedChatsDao>(database)));
    auto users = std::make_shared<UsersRepositoryImpl>(std::make_shared<UsersRemoteDataSourceImpl>(client));
    // The seventh argument, the polling service in the signed-out test, is null here, so these
    // folder loads run without a sign-out state to consult.
    cubit = std::make_shared<MessengerCubit>(
        std::make_shared<AddFolderUseCase>(folderRepository), std::make_shared<GetFoldersUseCase>(folderRepository),
        std::make_shared<UpdateFolderUseCase>(folderRepository), std::make_shared<DeleteFolderUseCase>(folderRepository),
        std::make_shared<GetMessagesUseCase>(repository), std::make_shared<GetTopicsUseCase>(users), nullptr,
        std::make_shared<PinChatUseCase>(pins), std::make_shared<UnpinChatUseCase>(pins),
        std::make_shared<GetPinnedChatsUseCase>(pins), std::make_shared<SetFoldersForChatUseCase>(membership),
        std::make_shared<GetFolderIdsForChatUseCase>(membership), std::make_shared<UpdatePinnedChatOrderUseCase>(pins),
        nullptr, std::make_shared<GetSubscribedChannelsUseCase>(users),
        std::make_shared<GetAllFoldersItemsUseCase>(membership), nullptr);
  }
  void TearDown() override {
    // Closed before the client is unregistered and the base fixture is torn down, so the refresh
    // timer cannot start a load on them. The check covers a set-up that ended before the cubit was
    // made.
    if (cubit) cubit->close();
    Container::instance().unregister<HttpClient>();
    AppConstants::selectedOrganizationId = saved;
    MessagesChainTest::TearDown();
  }

  // Returns a reference into the cubit's state, so use it at once or copy it before the next
  // change. A missing title throws, which fails the test at that point instead of handing back an
  // empty folder.
  const FolderEntity& folderNamed(const QString& title) {
    for (const auto& folder : cubit->state().folders) {
      if (folder.title == title) return folder;
    }
    throw std::runtime_error("no such folder");
  }
  // selectFolder() takes a position, and positions move when folders are added, deleted or
  // reordered, so look the index up right before using it.
  int indexOf(const QString& title) { return int(cubit->state().folders.indexOf(folderNamed(title))); }
  // Reads shownChats(), which follows the selected folder, and not `chats`, which holds the loaded
  // chats whatever folder is shown.
  QList<qint64> shownChatIds() {
    QList<qint64> ids;
    for (const auto& chat : cubit->state().shownChats()) ids.append(chat.chatId);
    return ids;
  }
  // "METHOD path" of the extension requests since the last call.
  QStringList extensionRequests() {
    QStringList out;
    for (const QJsonValue& entry : server().requests()) {
      const QString path = entry["path"].toString();
      // The prefix is 11 characters long and mid(10) keeps its last slash, so
      // "/tavrel/v1/folders/" is reported as "/folders/".
      if (path.startsWith("/tavrel/v1/")) out.append(entry["method"].toString() + " " + path.mid(10));
    }
    // Clears the whole log, including requests outside the extension that were not returned.
    // Calling this and ignoring the result sets a fresh starting point.
    server().clearRequests();
    return out;
  }

  std::optional<qint64> saved;
  std::shared_ptr<MessengerCubit> cubit;
};

TEST_F(MessengerFoldersDevServerTest, AFolderLifeWithMembersAndPins) {
  await(cubit->getInitialMessages());
  await(cubit->loadFolders());
  ASSERT_EQ(cubit->state().folders.size(), 1);
  ASSERT_GE(cubit->state().chats.size(), 3);
  // The uuid and the three chat ids are copied out now, because pinning later reorders `chats` and
  // index 0 would then mean another chat.
  const QString all = cubit->state().folders[0].uuid;
  const qint64 x = cubit->state().chats[0].chatId;
  const qint64 y = cubit->state().chats[1].chatId;
  const qint64 z = cubit->state().chats[2].chatId;

  for (const char* title : {"A", "B", "C"}) {
    EXPECT_FALSE(await(cubit->addFolder({title, QColor(0xFF2563EB), FolderSystemType::created})).failed());
  }
  EXPECT_FALSE(cubit->state().isFolderSaving);
  ASSERT_EQ(titles(cubit->state().folders), (QStringList{"All chats", "A", "B", "C"}));

  // The chat moves from the shown C into A and B, and leaves C's list at once.
  EXPECT_FALSE(await(cubit->setFoldersForChat({folderNamed("C").uuid}, x)).failed());
  await(cubit->selectFolder(indexOf("C")));
  EXPECT_EQ(shownChatIds(), QList<qint64>{x});
  // The given set replaces the old one: x is added to A and B and, as C is not named, removed from
  // C. C is the folder on show, so its list has to empty without another load.
  EXPECT_FALSE(await(cubit->setFoldersForChat({folderNamed("A").uuid, folderNamed("B").uuid}, x)).failed());
  EXPECT_TRUE(shownChatIds().isEmpty());
  EXPECT_TRUE(folderNamed("A").folderItems.contains(x));
  EXPECT_TRUE(folderNamed("B").folderItems.contains(x));
  EXPECT_FALSE(folderNamed("C").folderItems.contains(x));
  // Points into the current state and is used before the next awaited call, which may replace the
  // chats.
  const ChatEntity* chatX = nullptr;
  for (const auto& chat : cubit->state().chats) {
    if (chat.chatId == x) chatX = &chat;
  }
  // x is the only member of A, so the folder's unread ids have to be exactly those of x, in the
  // same order.
  EXPECT_EQ(folderNamed("A").unreadMessages, chatX->unreadMessages.toList());
  EXPECT_TRUE(folderNamed("C").unreadMessages.isEmpty());
  // Compared as sets, because the order in which the folder ids come back does not matter.
  const QStringList holding = await(cubit->getFolderIdsForChat(x));
  EXPECT_EQ(QSet<QString>(holding.begin(), holding.end()), (QSet<QString>{folderNamed("A").uuid, folderNamed("B").uuid}));

  // A rename keeps the members; deleting the shown folder shows "All".
  EXPECT_FALSE(await(cubit->updateFolder({folderNamed("A").uuid, "Work", QColor(0xFF059669)})).failed());
  EXPECT_TRUE(folderNamed("Work").folderItems.contains(x));
  EXPECT_EQ(folderNamed("Work").backgroundColor.rgba(), 0xFF059669u);
  // C was selected at index 3 of All, Work, B, C. Removing it leaves indexes 0 to 2, so the
  // selection has to move, and it goes to 0 with the chat filter cleared.
  EXPECT_FALSE(await(cubit->deleteFolder(folderNamed("C"))).failed());
  EXPECT_EQ(titles(cubit->state().folders), (QStringList{"All chats", "Work", "B"}));
  EXPECT_EQ(cubit->state().selectedFolderIndex, 0);
  EXPECT_FALSE(cubit->state().filteredChatIds);
  // Asking to delete "All" is not reported as a failure, but the folder count has to stay at
  // three.
  EXPECT_FALSE(await(cubit->deleteFolder(cubit->state().folders[0])).failed());  // "All" stays
  EXPECT_EQ(cubit->state().folders.size(), 3);

  // Pins in "All" lead the list; three reordered pins: three updates, then one read.
  for (qint64 id : {x, y, z}) await(cubit->pinChat(id));
  ASSERT_EQ(cubit->state().pinnedChats.size(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(cubit->state().chats[i].isPinned);
  EXPECT_EQ(cubit->state().chats[0].chatId, x);
  // Reordering addresses a pin by the uuid of its folder item and not by chat id, so the uuids are
  // collected per chat first.
  QHash<qint64, QString> itemOf;
  for (const auto& pin : cubit->state().pinnedChats) itemOf.insert(pin.chatId, pin.uuid);
  // Called only to empty the log, so that the requests read below belong to the reorder alone.
  extensionRequests();
  await(cubit->reorderPinnedChats(all, {{itemOf[z], 0}, {itemOf[x], 1}, {itemOf[y], 2}}));
  // Each update is sent in turn (the update itself reads the pins back), then one read.
  const QStringList sent = extensionRequests();
  const QStringList updates = sent.filter("PUT ");
  ASSERT_EQ(updates.size(), 3);
  EXPECT_TRUE(updates[0].startsWith("PUT /folders/" + all + "/items/" + itemOf[z]));
  EXPECT_TRUE(updates[1].startsWith("PUT /folders/" + all + "/items/" + itemOf[x]));
  EXPECT_TRUE(updates[2].startsWith("PUT /folders/" + all + "/items/" + itemOf[y]));
  // Three updates and the final read make at least four requests. More are allowed, since an
  // update may be followed by a read of its own.
  ASSERT_GE(sent.size(), 4);
  EXPECT_EQ(sent.last(), "GET /folders/" + all + "/items/");
  EXPECT_TRUE(sent[sent.size() - 2].startsWith("PUT ") || sent[sent.size() - 2].startsWith("GET "));
  // The order has to show in the chat list itself and not just in the pins: positions 0, 1 and 2
  // were given to z, x and y.
  EXPECT_EQ((QList<qint64>{cubit->state().chats[0].chatId, cubit->state().chats[1].chatId,
                           cubit->state().chats[2].chatId}),
            (QList<qint64>{z, x, y}));

  // With x gone, z and y fill the first two places, so index 2 is the first chat that is not
  // pinned.
  await(cubit->unpinChat(x));
  EXPECT_EQ(cubit->state().pinnedChats.size(), 2);
  EXPECT_FALSE(cubit->state().chats[2].isPinned);
}

// The screen starts the first page and the folder load together; whichever
// ends first, every folder's badge counts its chats' unread messages.
// Changes made on another device reach the list at the next refresh: a new title and
// colour, a chat added to the folder and one taken out of it.
TEST_F(MessengerFoldersDevServerTest, TheRefreshFollowsFoldersChangedElsewhere) {
  await(cubit->getInitialMessages());
  await(cubit->loadFolders());
  ASSERT_GE(cubit->state().chats.size(), 2);
  const qint64 x = cubit->state().chats[0].chatId;
  const qint64 y = cubit->state().chats[1].chatId;
  EXPECT_FALSE(await(cubit->addFolder({"Team", QColor(0xFF2563EB), FolderSystemType::created})).failed());
  EXPECT_FALSE(await(cubit->setFoldersForChat({folderNamed("Team").uuid}, x)).failed());
  await(cubit->selectFolder(indexOf("Team")));
  ASSERT_EQ(shownChatIds(), QList<qint64>{x});
  // Kept because the title is about to change, while the uuid still identifies the folder
  // afterwards.
  const QString uuid = folderNamed("Team").uuid;

  // Another device renames it, recolours it, moves y in and x out.
  const QByteArray authorization = me.authorization();
  // Goes straight to the server with the same user's authorization, past the cubit and its local
  // data. The cubit can only learn of these changes by loading again.
  const auto call = [&](const QByteArray& method, const QString& path, const QJsonObject& body = {}) {
    const auto answer = server().call(method, "/tavrel/v1/folders/" + uuid + path, body, authorization);
    EXPECT_LT(answer.status, 300) << answer.body.toStdString();
    return QJsonDocument::fromJson(answer.body);
  };
  // The colour goes as a 64-bit number because 0xFF059669 is 4278556265, more than a signed 32-bit
  // int can hold.
  call("PUT", "/", {{"title", "Crew"}, {"background_color_value", qint64(0xFF059669)}});
  call("POST", "/items/", {{"chat_id", y}});
  // A membership is deleted by its item uuid, so the folder's items are read first to find the one
  // that holds x.
  for (const QJsonValue& item : call("GET", "/items/").array()) {
    if (item["chat_id"].toInteger() == x) call("DELETE", "/items/" + item["uuid"].toString());
  }

  // Called directly in place of waiting a minute for the refresh timer.
  await(cubit->loadFolders());
  EXPECT_EQ(folderNamed("Crew").uuid, uuid);
  EXPECT_EQ(folderNamed("Crew").backgroundColor.rgba(), 0xFF059669u);
  EXPECT_EQ(cubit->state().folders[cubit->state().selectedFolderIndex].uuid, uuid) << "the folder stays shown";
  // The folder stayed selected throughout, so its visible chats have to be worked out again from
  // the new members.
  EXPECT_EQ(shownChatIds(), QList<qint64>{y});
}

TEST_F(MessengerFoldersDevServerTest, EveryFolderBadgeIsRightAfterStartUpWhicheverLoadEndsFirst) {
  const qint64 news = server().injectMessage({{"sender", "othello@tavrel.test"}, {"type", "stream"}, {"to", "design"},
                                              {"topic", "icon set"}, {"content", "<p>news</p>"}});
  // A private message gives an unread outside the channel. Without it "All chats" and "Work" could
  // hold the same ids, and a badge that ignored membership would pass.
  server().injectMessage({{"sender", "othello@tavrel.test"}, {"type", "private"}, {"to", QJsonArray{me.email}},
                          {"content", "<p>psst</p>"}});
  await(cubit->getInitialMessages());
  await(cubit->loadFolders());
  EXPECT_FALSE(await(cubit->addFolder({"Work", Qt::red, FolderSystemType::created})).failed());
  EXPECT_FALSE(await(cubit->addFolder({"Quiet", Qt::red, FolderSystemType::created})).failed());
  // Finds the channel's chat by the injected unread id. -1 means no chat holds it, and the
  // assertion below then ends the test.
  qint64 design = -1;
  for (const auto& chat : cubit->state().chats) {
    if (chat.unreadMessages.contains(news)) design = chat.chatId;
  }
  ASSERT_GT(design, 0);
  EXPECT_FALSE(await(cubit->setFoldersForChat({folderNamed("Work").uuid}, design)).failed());

  // Works out the expected badges from the chats themselves. "All chats" has to hold every unread
  // id, "Work" just those of the design chat.
  const auto expectBadgesRight = [&] {
    OrderedIdSet all;
    OrderedIdSet work;
    for (const auto& chat : cubit->state().chats) {
      for (qint64 id : chat.unreadMessages) {
        all.insert(id);
        if (chat.chatId == design) work.insert(id);
      }
    }
    // Guards the comparison: with no unread messages, or with all of them in design, wrong badges
    // could still match.
    ASSERT_FALSE(work.isEmpty());
    ASSERT_GT(all.size(), work.size());
    const auto ids = [](const QList<qint64>& list) { return OrderedIdSet::fromList(list); };
    EXPECT_EQ(ids(folderNamed("All chats").unreadMessages), all);
    EXPECT_EQ(ids(folderNamed("Work").unreadMessages), work);
    EXPECT_TRUE(folderNamed("Quiet").unreadMessages.isEmpty());
  };

  // Each pass slows one of the two paths by 300 ms, so the other load can finish first. Together
  // they cover both orders.
  for (const char* slow : {"/api/v1/messages", "/tavrel/v1/folders/"}) {
    SCOPED_TRACE(slow);
    cubit->resetState(organizationId);  // the start of the home
    server().call("POST", "/devserver/delay_path", {{"path", slow}, {"ms", 300}});
    // Both loads are started before either is awaited, so they overlap. Awaiting the first at once
    // would put them in a fixed order.
    auto folders = cubit->loadFolders();
    auto page = cubit->getInitialMessages();
    await(std::move(folders));
    await(std::move(page));
    // Takes the delay off again, so the next pass slows only its own path.
    server().call("POST", "/devserver/delay_path", {{"path", slow}, {"ms", 0}});
    ASSERT_EQ(cubit->state().folders.size(), 3);
    expectBadgesRight();
  }

  // Read-all brings every badge along.
  await(cubit->readAllMessages(design));
  EXPECT_TRUE(folderNamed("Work").unreadMessages.isEmpty());
  // Reading design must not clear "All chats": its badge has to equal the unread messages left
  // over all chats, the private one among them.
  EXPECT_EQ(folderNamed("All chats").unreadMessages.size(), [&] {
    qsizetype n = 0;
    for (const auto& chat : cubit->state().chats) n += chat.unreadMessages.size();
    return n;
  }());
}

TEST_F(MessengerFoldersDevServerTest, FailuresAreReportedAndChangeNothing) {
  await(cubit->loadFolders());
  EXPECT_FALSE(await(cubit->addFolder({"Gone", Qt::red, FolderSystemType::created})).failed());
  // A copy and not a reference, because it is used after calls that may change the state.
  const FolderEntity gone = folderNamed("Gone");
  // Deleted elsewhere: the server answers 404.
  ASSERT_EQ(server().call("DELETE", "/tavrel/v1/folders/" + gone.uuid, {}, me.authorization()).status, 204);

  // The new title must not stay in the state after the refusal, and the saving flag has to drop on
  // failure as it does on success.
  EXPECT_TRUE(await(cubit->updateFolder({gone.uuid, "Still", Qt::red})).failed());
  EXPECT_EQ(folderNamed("Gone").title, "Gone");
  EXPECT_FALSE(cubit->state().isFolderSaving);
  EXPECT_TRUE(await(cubit->deleteFolder(gone)).failed());
  // "All chats" and "Gone": a refused delete leaves the folder listed, even though the server no
  // longer has it.
  EXPECT_EQ(cubit->state().folders.size(), 2);
  EXPECT_FALSE(cubit->state().isFolderDeleting);

  // With the server out of reach: membership changes fail and change nothing; the
  // membership read fails towards its caller.
  const QString baseUrl = AppConstants::baseUrl;
  AppConstants::baseUrl = QStringLiteral("http://127.0.0.1:9");
  const QString kept = folderNamed("Gone").uuid;
  EXPECT_TRUE(await(cubit->setFoldersForChat({kept}, 5)).failed());
  EXPECT_FALSE(folderNamed("Gone").folderItems.contains(5));
  // setFoldersForChat() reports failure in its result, while this read throws, so a caller cannot
  // mistake a failed read for a chat that is in no folder.
  EXPECT_ANY_THROW(await(cubit->getFolderIdsForChat(5)));
  AppConstants::baseUrl = baseUrl;
}

TEST_F(MessengerFoldersDevServerTest, AnOrganizationSwitchDropsALateFolderLoad) {
  server().call("POST", "/devserver/delay_path", {{"path", "/tavrel/v1/folders/"}, {"ms", 300}});
  auto stale = cubit->loadFolders();
  // The old load reaches the server first and the new one answers well after it,
  // so the old answer is the one that comes in while the new load runs.
  ASSERT_TRUE(testing_support::waitUntil([&] {
    for (const QJsonValue& entry : server().requests()) {
      if (entry["path"].toString() == "/tavrel/v1/folders/") return true;
    }
    return false;
  }));
  server().call("POST", "/devserver/delay_path", {{"path", "/tavrel/v1/folders/"}, {"ms", 900}});
  cubit->resetState(organizationId + 1);
  // The new organization's load starts at once instead of waiting for the next tick.
  auto fresh = cubit->loadFolders();
  // The old answer is delayed by 300 ms and the new one by 900 ms, so here the old load has ended
  // and the new one is still waiting. Empty folders show that the old answer was dropped.
  await(std::move(stale));
  EXPECT_TRUE(cubit->state().folders.isEmpty());
  await(std::move(fresh));
  EXPECT_EQ(cubit->state().folders.size(), 1);
  // Two reads show that the second load sent a request of its own and was neither skipped nor
  // joined to the first. The wait above only looked at the log and did not clear it.
  EXPECT_EQ(extensionRequests().count("GET /folders/"), 2);
}

TEST_F(MessengerFoldersDevServerTest, PinsOfAFolderNoLongerShownAreDropped) {
  await(cubit->getInitialMessages());
  await(cubit->loadFolders());
  EXPECT_FALSE(await(cubit->addFolder({"Empty", Qt::red, FolderSystemType::created})).failed());
  await(cubit->pinChat(cubit->state().chats[0].chatId));
  ASSERT_EQ(cubit->state().pinnedChats.size(), 1);

  // The empty folder's pins come late, after "All" is shown again.
  server().call("POST", "/devserver/delay_path",
                {{"path", "/tavrel/v1/folders/" + folderNamed("Empty").uuid + "/items/"}, {"ms", 300}});
  // Index 1 is "Empty", the only folder after "All". Both selections are started before either is
  // awaited, so the delayed answer for "Empty" arrives when "All" is shown again.
  auto away = cubit->selectFolder(1);
  auto back = cubit->selectFolder(0);
  await(std::move(back));
  await(std::move(away));
  EXPECT_EQ(cubit->state().selectedFolderIndex, 0);
  // "Empty" has no pins, so applying its late answer would have brought this down to 0.
  EXPECT_EQ(cubit->state().pinnedChats.size(), 1);
  EXPECT_TRUE(cubit->state().chats[0].isPinned);
}

// The chat's folder choice starts from the server, not from local rows that
// another device has made stale, and its save is what the server then holds.
TEST_F(MessengerFoldersDevServerTest, TheFolderChoiceStartsFromTheServer) {
  await(cubit->loadFolders());
  for (const char* title : {"A", "B"}) {
    EXPECT_FALSE(await(cubit->addFolder({title, Qt::red, FolderSystemType::created})).failed());
  }
  const QString a = folderNamed("A").uuid;
  const QString b = folderNamed("B").uuid;
  EXPECT_FALSE(await(cubit->setFoldersForChat({a}, 31)).failed());
  // Reads the folder's items from the server, so the checks do not depend on what the cubit or the
  // database believes.
  const auto items = [&](const QString& folder) {
    return server().call("GET", "/tavrel/v1/folders/" + folder + "/items/", {}, me.authorization()).body;
  };
  const QJsonArray inA = QJsonDocument::fromJson(items(a)).array();
  ASSERT_EQ(inA.size(), 1);
  // Elsewhere: out of A, into B.
  server().call("DELETE", "/tavrel/v1/folders/" + a + "/items/" + inA[0]["uuid"].toString(), {}, me.authorization());
  server().call("POST", "/tavrel/v1/folders/" + b + "/items/", {{"chat_id", 31}}, me.authorization());

  // Building the dialog starts its load, so the test just waits for the loading flag to drop.
  SelectFoldersDialogState dialog(cubit, 31);
  ASSERT_TRUE(testing_support::waitUntil([&] { return !dialog.loading(); }));
  EXPECT_TRUE(dialog.loadError().isEmpty());
  EXPECT_EQ(dialog.chosenFolderIds(), QStringList{b});
  // Row 1 is B, because the rows are A and B without the "All" folder.
  EXPECT_TRUE(dialog.folders()->rows()[1].isChecked);

  // Connected before save(), so the close request cannot be missed.
  QSignalSpy closes(&dialog, &SelectFoldersDialogState::closeRequested);
  // Adds A to the B already chosen. The save therefore has to create one membership and keep the
  // other.
  dialog.setChecked(a, true);
  dialog.save();
  EXPECT_TRUE(dialog.isSavingSelection());
  ASSERT_TRUE(testing_support::waitUntil([&] { return closes.count() == 1; }));
  // Looks for the text in the raw body, so it relies on the server writing its JSON without a
  // space after the colon.
  EXPECT_TRUE(items(a).contains("\"chat_id\":31"));
  EXPECT_TRUE(items(b).contains("\"chat_id\":31"));
  EXPECT_TRUE(folderNamed("A").folderItems.contains(31));
  EXPECT_TRUE(folderNamed("B").folderItems.contains(31));
}

}  // namespace

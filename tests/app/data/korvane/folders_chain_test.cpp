// Folders, memberships, pins and the service catalogue through the whole chain:
// use cases over the repositories, the extension API of the development server
// over the main HTTP client, and the local mirrors in a real database file.

#include "core/config/app_constants.h"
#include "core/dependency_injection/container.h"
#include "core/network/dio_factory.h"
#include "core/network/interceptors/http_logger_interceptor.h"
#include "data/database/app_database.h"
#include "data/korvane/datasources/folders_remote_data_source.h"
#include "data/korvane/datasources/korvane_services_data_source_impl.h"
#include "data/korvane/repositories_impl/folder_membership_repository_impl.h"
#include "data/korvane/repositories_impl/folder_repository_impl.h"
#include "data/korvane/repositories_impl/korvane_services_repository_impl.h"
#include "data/korvane/repositories_impl/pinned_chats_repository_impl.h"
#include "domain/korvane/usecases/folder_use_cases.h"
#include "domain/korvane/usecases/korvane_services_use_cases.h"
#include "services/token_storage/in_memory_token_storage.h"

#include "support/await.h"
#include "support/devserver.h"
#include "support/silent_log_sink.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>

using testing_support::await;

namespace {

// Selected organization of the fixture; the mirrors store their rows under this id.
constexpr qint64 kFoldersOrganization = 5;

using testing_support::SilentLogSink;

// The three repositories share parts: folders and memberships use one folder source, memberships
// and pins one item source, and the DAOs work on one database. The HTTP client, base URL and
// selected organization are process-wide, so SetUp sets them and TearDown takes them back.
class FoldersChainTest : public testing_support::DevServerTest {
 protected:
  void SetUp() override {
    DevServerTest::SetUp();
    me = server().user();
    AppConstants::baseUrl = server().baseUrl();
    AppConstants::selectedOrganizationId = kFoldersOrganization;
    tokens = std::make_shared<InMemoryTokenStorage>();
    await(tokens->saveToken(server().baseUrl(), me.email, me.apiKey));
    // Any client registered earlier is dropped first. The remote data sources below get no client
    // as an argument, so the registration comes before they are built.
    Container::instance().unregister<HttpClient>();
    Container::instance().registerSingleton<HttpClient>(
        DioFactory::build(server().baseUrl(), tokens, std::make_shared<SilentLogSink>()));

    auto folders = std::make_shared<FoldersRemoteDataSource>();
    auto items = std::make_shared<FolderItemsRemoteDataSource>();
    auto folderRepository = std::make_shared<FolderRepositoryImpl>(
        std::make_shared<FolderLocalDataSource>(std::make_shared<FolderDao>(database)), folders);
    // Memberships need the folder source as well as the item source, because looking up a chat's
    // folders reads the folder list first.
    auto membershipRepository = std::make_shared<FolderMembershipRepositoryImpl>(
        items, folders, std::make_shared<FolderMembershipLocalDataSource>(std::make_shared<FolderItemDao>(database)));
    auto pinsRepository = std::make_shared<PinnedChatsRepositoryImpl>(
        items, std::make_shared<PinnedChatsLocalDataSource>(std::make_shared<PinnedChatsDao>(database)));
    getFolders = std::make_shared<GetFoldersUseCase>(folderRepository);
    addFolder = std::make_shared<AddFolderUseCase>(folderRepository);
    updateFolder = std::make_shared<UpdateFolderUseCase>(folderRepository);
    deleteFolder = std::make_shared<DeleteFolderUseCase>(folderRepository);
    setFoldersForChat = std::make_shared<SetFoldersForChatUseCase>(membershipRepository);
    getFolderIdsForChat = std::make_shared<GetFolderIdsForChatUseCase>(membershipRepository);
    getAllFoldersItems = std::make_shared<GetAllFoldersItemsUseCase>(membershipRepository);
    getPinnedChats = std::make_shared<GetPinnedChatsUseCase>(pinsRepository);
    pinChat = std::make_shared<PinChatUseCase>(pinsRepository);
    unpinChat = std::make_shared<UnpinChatUseCase>(pinsRepository);
    updatePinnedChatOrder = std::make_shared<UpdatePinnedChatOrderUseCase>(pinsRepository);
  }

  void TearDown() override {
    Container::instance().unregister<HttpClient>();
    AppConstants::baseUrl.clear();
    AppConstants::selectedOrganizationId.reset();
    DevServerTest::TearDown();
  }

  // The extension API as the server holds it, asked directly.
  QJsonArray onServer(const QString& path) {
    // Goes past the repositories and mirrors with the user's own authorization, so a test can tell
    // a change on the server from one that only reached the local rows.
    const auto answer = server().call("GET", "/tavrel/v1/" + path, {}, me.authorization());
    EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
    return QJsonDocument::fromJson(answer.body).array();
  }

  QList<Folder> localFolders() {
    // Sorted by title, so tests that index into the result depend on the titles they chose.
    return await(database->select("SELECT * FROM folders ORDER BY title", {}, &Folder::fromRow));
  }
  QList<PinnedChat> localPins() {
    // The position in this list is the pin order, which the reorder checks rely on.
    return await(database->select("SELECT * FROM pinned_chats ORDER BY order_index", {}, &PinnedChat::fromRow));
  }
  // Sorted: the rows come in the database's order.
  QStringList localMembership(qint64 chatId) {
    QStringList uuids = await(FolderItemDao(database).getFolderUuidsForChat(chatId, kFoldersOrganization));
    uuids.sort();
    return uuids;
  }
  static QStringList sorted(QStringList uuids) {
    uuids.sort();
    return uuids;
  }

  // Paths of the extension requests the server got since the last call.
  QStringList extensionRequests() {
    QStringList out;
    for (const QJsonValue& entry : server().requests()) {
      const QString path = entry["path"].toString();
      // The prefix "/tavrel/v1" has 10 characters, so "/tavrel/v1/folders/" is listed as
      // "/folders/" behind its method.
      if (path.startsWith("/tavrel/")) out.append(entry["method"].toString() + " " + path.mid(10));
    }
    // Clearing the log makes the next call start from here. Tests also call this function just to
    // discard the requests of their preparation.
    server().clearRequests();
    return out;
  }

  // Declared before the database, which opens its file in this directory and is destroyed first.
  QTemporaryDir dir;
  std::shared_ptr<AppDatabase> database = std::make_shared<AppDatabase>(dir.filePath("app_database.sqlite"));
  testing_support::DemoUser me;
  std::shared_ptr<InMemoryTokenStorage> tokens;
  std::shared_ptr<GetFoldersUseCase> getFolders;
  std::shared_ptr<AddFolderUseCase> addFolder;
  std::shared_ptr<UpdateFolderUseCase> updateFolder;
  std::shared_ptr<DeleteFolderUseCase> deleteFolder;
  std::shared_ptr<SetFoldersForChatUseCase> setFoldersForChat;
  std::shared_ptr<GetFolderIdsForChatUseCase> getFolderIdsForChat;
  std::shared_ptr<GetAllFoldersItemsUseCase> getAllFoldersItems;
  std::shared_ptr<GetPinnedChatsUseCase> getPinnedChats;
  std::shared_ptr<PinChatUseCase> pinChat;
  std::shared_ptr<UnpinChatUseCase> unpinChat;
  std::shared_ptr<UpdatePinnedChatOrderUseCase> updatePinnedChatOrder;
};

TEST_F(FoldersChainTest, FoldersAreChangedOnTheServerAndMirroredLocally) {
  // The server starts with one folder of its own, the "all" folder, so later counts are one higher
  // than the folders a test adds.
  const QList<FolderEntity> initial = await(getFolders->call(kFoldersOrganization));
  ASSERT_EQ(initial.size(), 1);
  EXPECT_EQ(initial[0].systemType, FolderSystemType::all);

  const FolderEntity work = await(addFolder->call({"Work", QColor(0x11, 0x22, 0x33), FolderSystemType::created}));
  EXPECT_EQ(work.title, "Work");
  EXPECT_EQ(work.backgroundColor, QColor(0x11, 0x22, 0x33));
  EXPECT_EQ(onServer("folders/").size(), 2);
  // The colour is sent as ARGB in one number. QColor defaults to alpha 255, so 11, 22, 33 becomes
  // 0xFF112233.
  EXPECT_EQ(onServer("folders/")[1].toObject()["background_color_value"].toInteger(), 0xFF112233);

  const FolderEntity renamed = await(updateFolder->call({work.uuid, "Office", QColor(0, 0, 255, 128)}));
  EXPECT_EQ(renamed.title, "Office");
  QList<Folder> rows = localFolders();
  ASSERT_EQ(rows.size(), 2);
  // Alpha 128 is 0x80 and blue 255 is 0xFF, giving 0x800000FF. Index 1 is the renamed folder
  // because the rows are sorted by title.
  EXPECT_EQ(rows[1], (Folder{work.uuid, "Office", 0x800000FF, {}, "created", kFoldersOrganization}));

  // Another organization's rows are left alone by a refresh.
  await(FolderDao(database).insertFolder(0, 9, "created", "Elsewhere", {}, "other-org"));
  const QList<FolderEntity> refreshed = await(getFolders->call(kFoldersOrganization));
  // The entity work still carries the old title and colour, so this compares which folders came
  // back and in what order, not whether the rename arrived.
  EXPECT_EQ(refreshed, (QList<FolderEntity>{initial[0], work}));
  // Two folders of the selected organization and the one inserted for organization 9.
  EXPECT_EQ(localFolders().size(), 3);

  await(deleteFolder->call({work.uuid}));
  EXPECT_EQ(onServer("folders/").size(), 1);
  rows = localFolders();
  // Left are the "all" folder and the row of organization 9.
  EXPECT_EQ(rows.size(), 2);
  EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [&](const Folder& f) { return f.uuid == work.uuid; }));

  // A failed delete leaves the local row.
  EXPECT_THROW(await(deleteFolder->call({initial[0].uuid})), HttpException);
  // The server refuses to delete the "all" folder. The local row may go only after the server has
  // agreed, or the mirror would lose a folder that still exists.
  EXPECT_EQ(localFolders().size(), 2);
}

TEST_F(FoldersChainTest, MembershipFollowsTheWantedFolders) {
  const QString all = await(getFolders->call(kFoldersOrganization))[0].uuid;
  const QString a = await(addFolder->call({"A", Qt::red, FolderSystemType::created})).uuid;
  const QString b = await(addFolder->call({"B", Qt::blue, FolderSystemType::created})).uuid;

  // A chat in no folder is looked up on the server every time and stored empty.
  extensionRequests();
  EXPECT_EQ(await(getFolderIdsForChat->call(11)), QStringList());
  EXPECT_EQ(await(getFolderIdsForChat->call(11)), QStringList());
  // The log was cleared before the two lookups, so the reads made while creating the folders are
  // not counted. Two reads mean the empty local result was not taken as an answer.
  EXPECT_EQ(extensionRequests().count("GET /folders/"), 2);

  await(setFoldersForChat->call(11, {all, a, b}));
  await(setFoldersForChat->call(12, {b}));
  // The "all" folder was among the wanted ones but gets no item, and the local rows leave it out
  // too.
  EXPECT_EQ(onServer("folders/" + all + "/items/").size(), 0);
  EXPECT_EQ(localMembership(11), sorted({a, b}));

  // Rows changed elsewhere (another device) do not count: the server's answer
  // is returned and rewrites them.
  await(FolderItemDao(database).setChatFolders(11, {b, "gone"}, kFoldersOrganization));
  // Both sides are sorted because the uuids come from the server and their order is not known
  // beforehand.
  EXPECT_EQ(sorted(await(getFolderIdsForChat->call(11))), sorted({a, b}));
  EXPECT_EQ(localMembership(11), sorted({a, b}));

  // Leaving a folder removes the chat's item there and rewrites the local rows.
  await(setFoldersForChat->call(11, {a}));
  EXPECT_EQ(localMembership(11), QStringList{a});
  EXPECT_EQ(await(getFolderIdsForChat->call(11)), QStringList{a});
  const QJsonArray inB = onServer("folders/" + b + "/items/");
  // Chat 11 has left B while the item of chat 12 stays: changing one chat's folders must not
  // disturb another's.
  ASSERT_EQ(inB.size(), 1);
  EXPECT_EQ(inB[0]["chat_id"].toInteger(), 12);

  const QList<FolderItemEntity> everything = await(getAllFoldersItems->call());
  QList<std::pair<QString, qint64>> pairs;
  // Reduced to folder and chat, since the item uuids are not known here. The expected pairs are
  // sorted as well, because either folder uuid may come first.
  for (const auto& item : everything) pairs.append({item.folderUuid, item.chatId});
  std::sort(pairs.begin(), pairs.end());
  QList<std::pair<QString, qint64>> expected{{a, 11}, {b, 12}};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(pairs, expected);

  // Items in the "all" folder (pins there) are not touched by memberships.
  await(pinChat->call(11, all));
  await(setFoldersForChat->call(11, {}));
  // The pin's item in "all" survives although chat 11 was given an empty folder list; its item in
  // A is gone.
  EXPECT_EQ(onServer("folders/" + all + "/items/").size(), 1);
  EXPECT_EQ(onServer("folders/" + a + "/items/").size(), 0);
  EXPECT_EQ(localMembership(11), QStringList());
}

TEST_F(FoldersChainTest, PinsAreReadBackAfterEveryChange) {
  const QString folder = await(addFolder->call({"Pins", Qt::green, FolderSystemType::created})).uuid;
  await(setFoldersForChat->call(21, {folder}));
  // A stale row of this folder and organization must go at the next read.
  await(database->run([folder](SqlConnection& c) {
    // Written straight into the mirror for chat 99, which the server has not pinned. The count of
    // two rows further down shows that it was removed.
    c.insert(PinnedChatsCompanion::insert("stale", folder, 99, kFoldersOrganization));
  }));

  // Chat 21 is in the folder already; chat 22 gets its item first.
  extensionRequests();
  await(pinChat->call(21, folder));
  await(pinChat->call(22, folder));
  const QStringList sent = extensionRequests();
  // One item is created for two pins: chat 21 got its item from setFoldersForChat, so only chat 22
  // needs a new one.
  EXPECT_EQ(sent.count("POST /folders/" + folder + "/items/"), 1);

  QList<PinnedChatEntity> pins = await(getPinnedChats->call(folder));
  ASSERT_EQ(pins.size(), 2);
  EXPECT_EQ(pins[0].chatId, 21);
  EXPECT_EQ(pins[1].chatId, 22);
  EXPECT_TRUE(pins[0].pinnedAt.isValid());
  QList<PinnedChat> rows = localPins();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].uuid, pins[0].uuid);
  EXPECT_EQ(rows[0].folderUuid, folder);
  EXPECT_EQ(rows[0].organizationId, kFoldersOrganization);
  // The mirror keeps whole seconds, so the server's time is cut the same way before comparing:
  // 12:00:05.700 is stored as 12:00:05.
  EXPECT_EQ(rows[0].pinnedAt, QDateTime::fromSecsSinceEpoch(pins[0].pinnedAt.toSecsSinceEpoch()));

  // Reorder: one call per pin, the last read decides the mirror.
  await(updatePinnedChatOrder->call(pins[1].uuid, folder, 0));
  // The list pins was read before the reorder, so pins[1] is still chat 22 and goes to 0, while
  // pins[0] is chat 21 and goes to 1.
  await(updatePinnedChatOrder->call(pins[0].uuid, folder, 1));
  rows = localPins();
  ASSERT_EQ(rows.size(), 2);
  // Read from the local table without another getPinnedChats call, so the reorder itself must have
  // refreshed the mirror.
  EXPECT_EQ(rows[0].chatId, 22);
  EXPECT_EQ(rows[1].chatId, 21);
  EXPECT_EQ(rows[1].orderIndex, 1);

  await(unpinChat->call(22, folder));
  rows = localPins();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].chatId, 21);
  const QJsonArray items = onServer("folders/" + folder + "/items/");
  // Unpinning clears the pin but keeps the item, so chat 22 remains a member of the folder.
  ASSERT_EQ(items.size(), 2);
  // The field has to be present with a null value. A missing key would be undefined, for which
  // isNull() is false.
  EXPECT_TRUE(items[1]["pinned_at"].isNull());

  // Unpinning a chat that is not in the folder only reads the folder.
  extensionRequests();
  await(unpinChat->call(77, folder));
  // Comparing the whole list also rules out any write request, and the local pin of chat 21 stays.
  EXPECT_EQ(extensionRequests(), QStringList{"GET /folders/" + folder + "/items/"});
  EXPECT_EQ(localPins().size(), 1);
}

TEST_F(FoldersChainTest, ServiceCatalogue) {
  // Built here because the fixture has no service repository; it still uses the HTTP client and
  // base URL that SetUp put in place.
  auto repository = std::make_shared<KorvaneServicesRepositoryImpl>(std::make_shared<KorvaneServicesDataSourceImpl>());
  const QList<KorvaneServiceEntity> services = await(GetServicesUseCase(repository).call());
  // Stops the test on an empty catalogue, since services[0] is read below.
  ASSERT_FALSE(services.isEmpty());
  const KorvaneServiceEntity account =
      await(GetServiceByIdUseCase(repository).call({"00000000-0000-0000-0000-000000000001"}));
  EXPECT_EQ(account, services[0]);
  EXPECT_TRUE(account.serviceUrl.startsWith(server().baseUrl()));

  try {
    await(GetServiceByIdUseCase(repository).call({"no-such-service"}));
    // Reached only if the lookup returned a service; the refusal has to arrive as an HttpException
    // with the server's status.
    ADD_FAILURE() << "an unknown service was found";
  } catch (const HttpException& e) {
    EXPECT_EQ(e.statusCode(), 404);
  }
}

// A data source that was used keeps asking the organization that is selected now.
TEST_F(FoldersChainTest, DataSourceFollowsTheSelectedOrganization) {
  testing_support::DevServer other;
  // Tokens are kept per base URL, so the second server needs its own entry before the first
  // request goes there.
  await(tokens->saveToken(other.baseUrl(), me.email, me.apiKey));
  // One object makes both reads. A new one for the second read would not show whether an address
  // is kept from the first use.
  FoldersRemoteDataSource folders;
  await(folders.getAll());
  // Only the static base URL changes; the registered HTTP client is still the one built for the
  // first server.
  AppConstants::baseUrl = other.baseUrl();
  await(folders.getAll());
  // Set back to the fixture's server once both reads are done.
  AppConstants::baseUrl = server().baseUrl();

  const auto folderReads = [](const QJsonArray& requests) {
    // Counts folder list reads only, so other requests in the logs do not affect the result.
    return std::count_if(requests.begin(), requests.end(),
                         [](const QJsonValue& r) { return r["path"].toString() == "/tavrel/v1/folders/"; });
  };
  // One read on each server. A data source that held on to its first address would give 2 here and
  // 0 on the other.
  EXPECT_EQ(folderReads(server().requests()), 1);
  EXPECT_EQ(folderReads(other.requests()), 1);
}

}  // namespace

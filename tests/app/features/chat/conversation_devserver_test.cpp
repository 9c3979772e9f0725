// Both ways of paging, a send with an attachment that comes back as a live
// event, and an upload the server refuses, against the development server.

#include "../../data/messages/messages_chain_fixture.h"
#include "../../services/real_time/real_time_harness.h"

#include "data/users/repositories_impl/users_repository_impl.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "domain/users/usecases/users_use_cases.h"
#include "features/chat/chat_cubit.h"

#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>
#include "support/test_paths.h"

using testing_support::await;
using testing_support::waitUntil;

namespace {

// Runs the chat cubit with the real repositories against a development server, so requests, server
// rendering and live events are checked as one chain. The fixture writes a server configuration
// with a small upload limit, selects the server's organization for the test and restores the
// earlier choice afterwards. Each test creates the cubit through makeCubit, with a polling service
// when it needs live events and with null when it does not. Where live events matter, the
// connection is opened before the conversation and closed at the end.
class ConversationServerTest : public messages_testing::MessagesChainTest {
 protected:
  // The demo organization with uploads limited to 1 MiB.
  testing_support::DevServer::Options serverOptions() const override {
    // Static, so the folder lasts until the process ends and the server can read the file in each
    // test. The file is written once, and later tests find it and reuse it.
    static QTemporaryDir dir;
    const QString path = dir.filePath("limited.json");
    if (!QFile::exists(path)) {
      QFile demo(testing_support::devserverFixture());
      demo.open(QIODevice::ReadOnly);
      QJsonObject root = QJsonDocument::fromJson(demo.readAll()).object();
      QJsonObject realm = root["realm"].toObject();
      realm["max_file_upload_size_mib"] = 1;
      root["realm"] = realm;
      // The QFile lives in this block, so it is flushed and closed before the path is handed to
      // the server.
      QFile out(path);
      out.open(QIODevice::WriteOnly);
      out.write(QJsonDocument(root).toJson());
    }
    testing_support::DevServer::Options options;
    options.fixture = path;
    return options;
  }

  void SetUp() override {
    // The base class goes first, because organizationId is used right after it. TearDown runs the
    // other way round and closes the cubit while the base class's objects still exist.
    MessagesChainTest::SetUp();
    saved = AppConstants::selectedOrganizationId;
    AppConstants::selectedOrganizationId = organizationId;
  }
  void TearDown() override {
    // The cubit is null if a test stops before makeCubit, so it is checked first.
    if (cubit) cubit->close();
    AppConstants::selectedOrganizationId = saved;
    MessagesChainTest::TearDown();
  }

  // The use cases share one message repository and one users repository over the fixture's client,
  // so they act as the same signed-in user. A null polling service gives a cubit without live
  // events, which is enough for paging and uploads.
  void makeCubit(std::shared_ptr<MultiPollingService> polling) {
    auto users = std::make_shared<UsersRepositoryImpl>(std::make_shared<UsersRemoteDataSourceImpl>(client));
    cubit = std::make_unique<ChatCubit>(
        polling, std::make_shared<GetMessagesUseCase>(repository), std::make_shared<SendMessageUseCase>(repository),
        std::make_shared<UpdateMessagesFlagsUseCase>(repository), std::make_shared<GetUserByIdUseCase>(users),
        std::make_shared<GetUserPresenceUseCase>(users), std::make_shared<UploadFileUseCase>(repository),
        std::make_shared<UpdateMessageUseCase>(repository), std::make_shared<GetUsersUseCase>(users));
  }

  std::optional<qint64> saved;
  std::unique_ptr<ChatCubit> cubit;
};

TEST_F(ConversationServerTest, PagesBothWaysFromAMessageInTheMiddle) {
  const QList<qint64> injected =
      injectMessages({{"sender", "prospero@tavrel.test"}, {"type", "private"}, {"to", QJsonArray{me.email}}}, 80);
  makeCubit(nullptr);
  await(cubit->getInitialData(injected[40], me.userId, {me.userId, 13}));
  ASSERT_TRUE(cubit->state().userEntity);
  EXPECT_EQ(cubit->state().userEntity->userId, 13);
  // 25 before, the anchor and 25 after make 51. With 80 injected messages and the anchor at index
  // 40, there are at least that many on both sides.
  EXPECT_EQ(cubit->state().messages.size(), 51);
  // The counter is shared by both loops and stops them if the server does not report an end. The
  // checks below would then fail instead of the test hanging.
  int pages = 0;
  while (!cubit->state().isFoundOldestMessage && pages++ < 20) await(cubit->loadMorePrevMessages());
  while (!cubit->state().isFoundNewestMessage && pages++ < 40) await(cubit->loadMoreNextMessages());
  QList<qint64> ids;
  for (const auto& m : cubit->state().messages) ids.append(m.id);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_EQ(QSet<qint64>(ids.begin(), ids.end()).size(), ids.size());
  // The conversation may hold messages from before the injection, so each injected id is looked up
  // and the whole list is not compared.
  for (qint64 id : injected) EXPECT_TRUE(ids.contains(id)) << id;
  EXPECT_EQ(cubit->state().lastMessageId, injected.last());
}

TEST_F(ConversationServerTest, ASentAttachmentComesBackAsALiveMessage) {
  real_time_testing::Harness harness;
  ASSERT_EQ(harness.addOrganization(server().baseUrl(), me), organizationId);
  auto polling = harness.service();
  // The connection must be up before the message is sent, or no event would bring it back.
  await(polling->addConnection(organizationId, server().baseUrl()));
  makeCubit(polling);
  await(cubit->getInitialData(std::nullopt, me.userId, {me.userId, 9}));
  // A precondition for the rest: live messages are appended only to a list that reaches the
  // newest, and otherwise the send would reload a page and hide whether the event arrived.
  ASSERT_TRUE(cubit->state().isFoundNewestMessage);

  PlatformFile file;
  // A full path on purpose: the uploaded file must be listed as notes.txt, without the folders.
  file.name = "/home/someone/notes.txt";
  file.bytes = QByteArray("meeting notes");
  file.size = 13;
  await(cubit->uploadFilesCommon({file}));
  ASSERT_EQ(cubit->state().uploadedFiles.size(), 1);
  EXPECT_EQ(cubit->uploads()->rowCount(), 1);
  EXPECT_EQ(uploadBase(cubit->state().uploadedFiles[0]).fileName, "notes.txt");

  await(cubit->sendMessage("  see the notes  "));
  EXPECT_TRUE(cubit->state().uploadedFiles.isEmpty());
  // The send does not put the message in the list itself, so the test waits for the event. The
  // empty check comes first because last() needs an element.
  ASSERT_TRUE(waitUntil([&] {
    const auto& list = cubit->state().messages;
    return !list.isEmpty() && list.last().content.contains("see the notes");
  }));
  const QString html = cubit->state().messages.last().content;
  EXPECT_TRUE(html.contains("<a href=\"/user_uploads/")) << html.toStdString();
  EXPECT_TRUE(html.contains("notes.txt</a>")) << html.toStdString();
  await(polling->closeConnection(organizationId));
}

TEST_F(ConversationServerTest, AMessageEditedIntoAndOutOfMeShowsAsSuch) {
  real_time_testing::Harness harness;
  ASSERT_EQ(harness.addOrganization(server().baseUrl(), me), organizationId);
  auto polling = harness.service();
  await(polling->addConnection(organizationId, server().baseUrl()));
  makeCubit(polling);
  await(cubit->getInitialData(std::nullopt, me.userId, {me.userId, 9}));
  await(cubit->sendMessage("hello"));
  ASSERT_TRUE(waitUntil([&] { return !cubit->state().messages.isEmpty() && cubit->state().messages.last().content.contains("hello"); }));
  const qint64 id = cubit->state().messages.last().id;
  const QList<std::pair<QString, bool>> edits{{"/me waves", true}, {"waves back", false}};
  for (const auto& [content, isMe] : edits) {
    SCOPED_TRACE(content.toStdString());
    const auto answer = server().call("PATCH", QStringLiteral("/api/v1/messages/%1").arg(id), {{"content", content}},
                                      me.authorization());
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    // The last word tells the two versions apart: "waves" for the first edit and "back" for the
    // second. Waiting for "waves" in the second round would succeed at once on the old content.
    const QString word = content.section(QLatin1Char(' '), -1);
    ASSERT_TRUE(waitUntil([&] { return cubit->state().messages.last().content.contains(word); }));
    const MessageEntity& shown = cubit->state().messages.last();
    EXPECT_EQ(shown.isMeMessage, isMe);
    EXPECT_EQ(shown.shownContent().contains("/me"), false) << shown.shownContent().toStdString();
    // A /me message is shown with the sender's full name in place of the command. The name is
    // escaped because the content is HTML. After the second edit the prefix must be gone, so the
    // mark has to be worked out again on each edit.
    EXPECT_EQ(shown.shownContent().startsWith("<p>" + me.fullName.toHtmlEscaped() + " "), isMe)
        << shown.shownContent().toStdString();
  }
  await(polling->closeConnection(organizationId));
}

TEST_F(ConversationServerTest, ARefusedUploadShowsTheServersText) {
  makeCubit(nullptr);
  await(cubit->getInitialData(std::nullopt, me.userId, {me.userId, 9}));
  PlatformFile big;
  big.name = "big.bin";
  // 1536 KiB is 1.5 MiB, over the limit of 1 MiB set in serverOptions, so the server refuses it.
  big.bytes = QByteArray(1536 * 1024, 'x');
  big.size = big.bytes->size();
  EXPECT_ANY_THROW(await(cubit->uploadFilesCommon({big})));
  // The text comes from the server's answer, and the file's name is kept beside it so that the
  // view can say which upload failed. The refused file must not stay among the uploaded ones.
  EXPECT_EQ(cubit->uploadFileError(), "Uploaded file is larger than the allowed limit of 1 MiB");
  EXPECT_EQ(cubit->uploadFileErrorName(), "big.bin");
  EXPECT_TRUE(cubit->state().uploadedFiles.isEmpty());
  cubit->clearUploadFileError();
  EXPECT_TRUE(cubit->uploadFileError().isEmpty());
}

}  // namespace

// Servers of every supported version: the client reads the feature level at
// registration and takes the request forms that level knows; resumable uploads
// survive failed chunks.

#include "../../data/messages/messages_chain_fixture.h"
#include "real_time_harness.h"

#include "core/network/cancel_token.h"
#include "data/channels/api/channels_api_client.h"
#include "data/organizations/datasources/organizations_data_source.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "domain/organizations/entities/server_feature_level.h"

#include <gtest/gtest.h>

#include <QJsonObject>

namespace {

using testing_support::await;
using testing_support::waitUntil;

constexpr qint64 kMiB = 1024 * 1024;

QByteArray filledBytes(qint64 size) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qint64 i = 0; i < size; ++i) bytes[i] = char((i * 13 + i / 5003) % 251);
  return bytes;
}

class ServerLevelTest : public messages_testing::MessagesChainTest {
 protected:
  UploadFileResponseEntity upload(const QString& name, const QByteArray& bytes) {
    return await(UploadFileUseCase(repository).call({{std::nullopt, name, bytes.size(), bytes}},
                                                    std::make_shared<CancelToken>(), {}),
                 std::chrono::seconds(60));
  }

  QByteArray download(const QString& url) {
    RequestOptions options;
    options.responseType = ResponseType::bytes;
    return await(client->get(server().baseUrl() + url, options), std::chrono::seconds(30)).body;
  }

  int count(const QString& method, const QString& pathPrefix) {
    int n = 0;
    for (const auto& r : requestsTo(pathPrefix)) n += r["method"].toString() == method;
    return n;
  }
};

class ServerFeatureLevelTest : public ServerLevelTest, public ::testing::WithParamInterface<int> {
 protected:
  testing_support::DevServer::Options serverOptions() const override {
    return {{}, 0.3, {QStringLiteral("--feature-level"), QString::number(GetParam())}};
  }
};

TEST_P(ServerFeatureLevelTest, TakesTheFormsTheServerKnows) {
  const int level = GetParam();

  // The link entry's check: the organization's own link, under "realm_url" or, before that key, "realm_uri".
  const auto settings = await(OrganizationsDataSource().getOrganizationSettings(server().baseUrl())).toEntity();
  EXPECT_EQ(settings.realmUri, server().baseUrl());

  // Registration: the level is read, the meeting and emoji addresses are stored.
  ServerFeatureLevel::forget(server().baseUrl());
  real_time_testing::Harness harness;
  const qint64 organization = harness.addOrganization(server().baseUrl(), me);
  auto connection = harness.connection(organization, server().baseUrl());
  await(connection->start());
  ASSERT_TRUE(connection->isActive());
  EXPECT_EQ(connection->zulipFeatureLevel(), level);
  EXPECT_EQ(ServerFeatureLevel::of(server().baseUrl()), level);
  ASSERT_TRUE(waitUntil([&] { return harness.organization(organization).emojiServerUrl.has_value(); }));
  const auto stored = harness.organization(organization);
  EXPECT_TRUE(stored.meetingUrl && stored.meetingUrl->startsWith(server().baseUrl())) << stored.meetingUrl.value_or("none").toStdString();
  EXPECT_TRUE(stored.emojiServerUrl->endsWith("emoji_api.json"));

  // A small upload: the address under "url" or the older "uri", the name the server stored or the file's own.
  const auto small = upload(QStringLiteral("notes.txt"), QByteArray("hello"));
  EXPECT_TRUE(small.url.startsWith("/user_uploads/")) << small.url.toStdString();
  EXPECT_EQ(small.filename, "notes.txt");
  EXPECT_EQ(download(small.url), "hello");

  // A large one goes by the resumable protocol only where the server offers it.
  server().clearRequests();
  const QByteArray large = filledBytes(16 * kMiB);
  const auto big = upload(QStringLiteral("big.bin"), large);
  EXPECT_EQ(count("POST", "/api/v1/tus") > 0, level >= ServerFeatureLevel::kResumableUploads);
  EXPECT_EQ(count("POST", "/api/v1/user_uploads") > 0, level < ServerFeatureLevel::kResumableUploads);
  EXPECT_EQ(download(big.url), large);

  // A new channel: its own endpoint from the level that added it, else by subscribing.
  server().clearRequests();
  ChannelsApiClient channels(client);
  const auto created = await(channels.createChannel(QStringLiteral("level %1").arg(level), QString("[%1]").arg(me.userId),
                                                    QStringLiteral("made at level %1").arg(level), false, false));
  EXPECT_GT(created.id, 0);
  EXPECT_EQ(count("POST", "/api/v1/channels/create") > 0, level >= ServerFeatureLevel::kCreateChannelEndpoint);
  EXPECT_EQ(count("POST", "/api/v1/users/me/subscriptions") > 0, level < ServerFeatureLevel::kCreateChannelEndpoint);

  await(connection->stop());
}

// 8.x, 9.x, 10.x and the current server.
INSTANTIATE_TEST_SUITE_P(Versions, ServerFeatureLevelTest, ::testing::Values(236, 278, 334, 497));

TEST_F(ServerLevelTest, AFailedChunkResumesFromTheServersOffset) {
  // The first two chunk requests fail after the server kept half of each.
  const QByteArray large = filledBytes(16 * kMiB);
  server().call("POST", "/devserver/uploads/fault", QJsonObject{{"fail_tus_chunks", 2}});
  const auto answer = upload(QStringLiteral("resumed.bin"), large);
  EXPECT_EQ(download(answer.url), large);
  EXPECT_EQ(count("HEAD", "/api/v1/tus/"), 3);
  EXPECT_EQ(count("PATCH", "/api/v1/tus/"), 5);
}

}  // namespace

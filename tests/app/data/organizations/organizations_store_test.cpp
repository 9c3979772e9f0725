/*
 * Drives the organization use cases through the real repository, with a local test server on the
 * remote side and a SQLite file on the other. Probes and emoji lists are fetched over HTTP and
 * leave the database alone; adding, updating, watching and removing work on stored rows. The
 * central test follows one server through that whole life, and its steps depend on the rows left
 * by earlier ones. The last two tests need neither server nor database: they check the parsing of
 * emoji lists and the building of image addresses.
 */
#include "data/organizations/datasources/organizations_data_source.h"
#include "data/organizations/datasources/organizations_local_data_source.h"
#include "data/organizations/repositories_impl/organizations_repository_impl.h"
#include "domain/organizations/usecases/organizations_use_cases.h"

#include "support/await.h"
#include "support/devserver.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include "support/test_paths.h"

using testing_support::await;
using testing_support::DevServer;
using testing_support::waitUntil;

namespace {

// The demo fixture with a sign-in method of another provider.
QString writeFixture(const QTemporaryDir& dir) {
  // The shared fixture is only read. The altered copy goes into the test's own directory, so other
  // users of the fixture are unaffected.
  QFile in(testing_support::devserverFixture());
  if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error("no fixture");
  QJsonObject root = QJsonDocument::fromJson(in.readAll()).object();
  QJsonObject realm = root.value("realm").toObject();
  // Replaces the whole array, so the probe must report exactly this one method.
  realm.insert("external_authentication_methods",
               QJsonArray{QJsonObject{{"name", "saml:okta"},
                                      {"display_name", "Okta"},
                                      {"display_icon", QJsonValue::Null},
                                      {"login_url", "/accounts/login/social/saml/okta"},
                                      {"signup_url", "/accounts/register/social/saml/okta"}}});
  // The realm object above is a copy, so the change reaches the root only by inserting it back.
  root.insert("realm", realm);
  const QString path = dir.filePath("fixture.json");
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write fixture");
  // The file is closed when out goes out of scope on return, so the content is complete before the
  // server is given the path.
  out.write(QJsonDocument(root).toJson());
  return path;
}

// The directory is declared first because it holds both the server's fixture and the database
// file, and so it is destroyed after their owners. The repository shares the database with the
// fixture through the DAO.
class OrganizationsStoreTest : public ::testing::Test {
protected:
  void SetUp() override { server = std::make_unique<DevServer>(DevServer::Options{writeFixture(dir), {}, {}}); }

  QTemporaryDir dir;
  std::unique_ptr<DevServer> server;
  std::shared_ptr<AppDatabase> db = std::make_shared<AppDatabase>(dir.filePath("app_database.sqlite"));
  std::shared_ptr<OrganizationsRepository> repository = std::make_shared<OrganizationsRepositoryImpl>(
      std::make_shared<OrganizationsLocalDataSource>(std::make_shared<OrganizationsDao>(db)),
      std::make_shared<OrganizationsDataSource>());
};

TEST_F(OrganizationsStoreTest, ProbesServerSettingsWithoutCredentials) {
  // The probe takes just an address: no organization has been added yet, so there is no stored row
  // to refer to.
  const ServerSettingsEntity settings = await(GetOrganizationSettingsUseCase(repository).call(server->baseUrl()));
  EXPECT_EQ(settings.realmName, "Tavrel Demo");
  EXPECT_EQ(settings.realmUri, server->baseUrl());
  EXPECT_EQ(settings.realmIcon, "/user_avatars/realm/icon.svg?version=1");
  EXPECT_EQ(settings.externalAuthenticationMethods,
            (QList<ExternalAuthenticationMethodEntity>{{"/accounts/login/social/saml/okta", "Okta"}}));

  const QJsonArray requests = server->requests();
  // One call makes one request, so the header check below covers all the traffic of the probe.
  ASSERT_EQ(requests.size(), 1);
  const QJsonObject request = requests[0].toObject();
  EXPECT_EQ(request["path"].toString(), "/api/v1/server_settings");
  // HTTP header names are case-insensitive, hence the lowering before the comparison.
  for (const QString& header : request["headers"].toObject().keys()) {
    EXPECT_NE(header.toLower(), "authorization");
    EXPECT_NE(header.toLower(), "cookie");
  }
}

TEST_F(OrganizationsStoreTest, ReadsTheEmojiListInAnswerOrder) {
  // This call takes the full address of the list, unlike the settings probe, which adds its API
  // path to a server address.
  const auto list = await(GetOrganizationEmojiListUseCase(repository)
                              .call(server->baseUrl() + "/static/generated/emoji/emoji_api.json"));
  // The expected list comes from the unaltered fixture. That works because writeFixture changes
  // nothing but the realm.
  QFile fixture(testing_support::devserverFixture());
  ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
  QList<ServerEmojiEntity> expected;
  for (const QJsonValue& e : QJsonDocument::fromJson(fixture.readAll()).object()["emoji"].toArray()) {
    QStringList names;
    for (const QJsonValue& n : e["names"].toArray()) names.append(n.toString());
    expected.append({e["code"].toString(), names});
  }
  // Guards the order check: with an empty or single-entry list it would prove nothing.
  ASSERT_GE(expected.size(), 3);
  EXPECT_EQ(list.emojis, expected);
}

TEST_F(OrganizationsStoreTest, RemoteFailuresPassThrough) {
  // An error status is the HTTP client's own error.
  try {
    // The API path is added behind the extra segment, so the server knows no such address and
    // answers 404.
    await(GetOrganizationSettingsUseCase(repository).call(server->baseUrl() + "/no-such-server"));
    FAIL() << "no error";
  } catch (const HttpException& e) {
    EXPECT_EQ(e.statusCode(), 404);
  }
  // A JSON object of the wrong shape fails the read.
  EXPECT_THROW(await(GetOrganizationEmojiListUseCase(repository).call(server->baseUrl() + "/api/v1/server_settings")),
               FormatException);
  // Nothing listens on port 1 of the loopback interface.
  EXPECT_THROW(await(GetOrganizationSettingsUseCase(repository).call("http://127.0.0.1:1")), HttpException);
}

TEST_F(OrganizationsStoreTest, AddsListsWatchesAndRemovesOrganizations) {
  QList<QList<OrganizationEntity>> seen;
  auto subscription = WatchOrganizationsUseCase(repository).call().listen(
      [&](QList<OrganizationEntity> list) { seen.append(list); });
  // The first list comes from subscribing alone. Waiting for it keeps it apart from the one caused
  // by the add.
  ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
  EXPECT_TRUE(seen.last().isEmpty());

  // What the sign-in screens do: probe, then add.
  const auto settings = await(GetOrganizationSettingsUseCase(repository).call(server->baseUrl()));
  // The trailing "/" is deliberate: the stored base URL is expected without it.
  const OrganizationRequestEntity request{settings.realmName, settings.realmIcon, server->baseUrl() + "/", {}};
  const OrganizationEntity added = await(AddOrganizationUseCase(repository).call(request));
  EXPECT_EQ(added.baseUrl, server->baseUrl());
  EXPECT_EQ(added.name, "Tavrel Demo");
  // The icon is a path on the server, so the image address is the base URL followed by it.
  EXPECT_EQ(added.imageUrl(), server->baseUrl() + "/user_avatars/realm/icon.svg?version=1");
  ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
  // Must stop the test on failure, since first() needs a non-empty list.
  ASSERT_EQ(seen.last().size(), 1);
  EXPECT_EQ(seen.last().first(), added);

  // Values reported by the event queue registration are kept with the row ...
  await(UpdateOrganizationMeetingUrlUseCase(repository).call(QString("https://meet.tavrel.test"), added.id));
  await(UpdateOrganizationEmojiServerUrlUseCase(repository).call(server->baseUrl() + "/emoji.json", added.id));
  // The use cases take the id last, while the DAO takes it first. Here 1024 limits descriptions
  // and 60 limits names.
  await(UpdateStreamSettingsUseCase(repository).call(1024, 60, added.id));
  OrganizationEntity stored = await(GetOrganizationByIdUseCase(repository).call(added.id));
  EXPECT_EQ(stored.meetingUrl, "https://meet.tavrel.test");
  EXPECT_EQ(stored.maxStreamDescriptionLength, 1024);
  EXPECT_EQ(stored.maxStreamNameLength, 60);

  // ... and adding the server again refreshes the same row: the answer carries
  // none of them, the row keeps the URLs and loses the limits.
  const OrganizationEntity again = await(AddOrganizationUseCase(repository).call(request));
  EXPECT_EQ(again.id, added.id);
  EXPECT_EQ(again.meetingUrl, std::nullopt);
  EXPECT_EQ(again.emojiServerUrl, std::nullopt);
  // Read again from the database, because the entity returned by the add reflects the request and
  // not the columns the row has kept.
  stored = await(GetOrganizationByIdUseCase(repository).call(added.id));
  EXPECT_EQ(stored.meetingUrl, "https://meet.tavrel.test");
  EXPECT_EQ(stored.emojiServerUrl, server->baseUrl() + "/emoji.json");
  EXPECT_EQ(stored.maxStreamNameLength, std::nullopt);

  EXPECT_EQ(await(GetOrganizationIdByUrlUseCase(repository).call("127.0.0.1:" + QString::number(server->port()))),
            std::nullopt);  // taken as https
  // Path and fragment are ignored, so a link to a conversation leads to its server's organization.
  EXPECT_EQ(await(GetOrganizationIdByUrlUseCase(repository).call(server->baseUrl() + "/#narrow/stream/1")), added.id);
  EXPECT_EQ(await(GetAllOrganizationsUseCase(repository).call()), QList<OrganizationEntity>{stored});

  await(RemoveOrganizationUseCase(repository).call(added.id));
  // Waits for the content and not for a count, since the updates above may have emitted lists of
  // their own.
  ASSERT_TRUE(waitUntil([&] { return seen.last().isEmpty(); }));
  // Lookup by id throws for a missing row, whereas lookup by URL answers nullopt.
  try {
    await(GetOrganizationByIdUseCase(repository).call(added.id));
    FAIL() << "removed organization found";
  } catch (const OrganizationNotFoundException& e) {
    EXPECT_STREQ(e.what(), "Organization not found");
  }
  EXPECT_TRUE(await(GetAllOrganizationsUseCase(repository).call()).isEmpty());
}

// QJsonObject sorts its keys, so reading the map through it alone would turn b, a, c into a, b, c.
// The entries are therefore compared as a list of pairs, where position counts.
TEST(ServerEmojiListDtoTest, KeepsTheAnswersOrderAndRejectsOtherShapes) {
  const struct {
    const char* body;
    QList<std::pair<QString, QStringList>> entries;
  } good[] = {
      {R"({"code_to_names": {}})", {}},
      {R"({"code_to_names": {"b": ["x"], "a": [], "c": ["y", "z"]}})", {{"b", {"x"}}, {"a", {}}, {"c", {"y", "z"}}}},
      // Nested look-alikes, escapes and odd spacing do not confuse the order.
      {R"( { "other" : {"code_to_names": {"q": ["no"]}}, "list": [1, {"a": "}"}, "]"],
            "code_to_names" : { "z\"1" : [ "quote" ] , "\u00e9" : ["e,}"], "a" : ["last"] } , "n": -1.5e3 } )",
       {{"z\"1", {"quote"}}, {QString::fromUtf8("\xc3\xa9"), {"e,}"}}, {"a", {"last"}}}},
  };
  for (const auto& tc : good) {
    SCOPED_TRACE(tc.body);
    const ServerEmojiListDto dto = ServerEmojiListDto::fromJson(tc.body);
    EXPECT_EQ(dto.codeToNames, tc.entries);
    // Writing and reading back must give an equal value, which also covers the order and the
    // escaped keys.
    EXPECT_EQ(ServerEmojiListDto::fromJson(dto.toJson()), dto);
  }

  // The map must be present and be an object of string arrays. One wrong element is enough to
  // refuse the whole answer, as the 1 in ["x", 1] shows; nothing is skipped or converted.
  const char* bad[] = {
      "[]",
      "not json",
      R"({})",
      R"({"code_to_names": null})",
      R"({"code_to_names": ["a"]})",
      R"({"code_to_names": {"a": "x"}})",
      R"({"code_to_names": {"a": ["x", 1]}})",
  };
  for (const char* body : bad) {
    SCOPED_TRACE(body);
    EXPECT_THROW(ServerEmojiListDto::fromJson(body), FormatException);
  }
}

TEST(OrganizationEntityTest, ImageUrlUsesAbsoluteIconsAsTheyAre) {
  const struct {
    const char* icon;
    const char* imageUrl;
  } cases[] = {
      {"https://cdn.example/icon.png", "https://cdn.example/icon.png"},
      {"http://cdn.example/icon.png", "http://cdn.example/icon.png"},
      {"HTTPS://CDN.example/icon.png", "HTTPS://CDN.example/icon.png"},
      {"/user_avatars/realm/icon.png?version=3", "https://chat.example/user_avatars/realm/icon.png?version=3"},
      {"icon.png", "https://chat.exampleicon.png"},
      {"", "https://chat.example"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.icon);
    OrganizationEntity org;
    org.baseUrl = "https://chat.example";
    org.icon = tc.icon;
    EXPECT_EQ(org.imageUrl(), tc.imageUrl);
  }
}

}  // namespace

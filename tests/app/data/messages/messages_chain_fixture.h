#pragma once

// The whole messages chain against a development server: the main HTTP client with
// its interceptors, a stored organization in a real database file, the users data
// source for the readers lookup, and the repository over all of them. The server's
// feature level counts as known, as after the event queue's registration.

#include "core/config/app_constants.h"
#include "core/network/dio_factory.h"
#include "core/network/interceptors/http_logger_interceptor.h"
#include "data/database/app_database.h"
#include "data/messages/datasources/messages_data_source.h"
#include "data/messages/repositories_impl/messages_repository_impl.h"
#include "data/organizations/dao/organizations_dao.h"
#include "data/organizations/datasources/organizations_local_data_source.h"
#include "data/users/datasources/users_remote_data_source_impl.h"
#include "domain/organizations/entities/server_feature_level.h"
#include "services/token_storage/in_memory_token_storage.h"

#include "support/await.h"
#include "support/devserver.h"
#include "support/silent_log_sink.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

namespace messages_testing {

using testing_support::SilentLogSink;

class MessagesChainTest : public testing_support::DevServerTest {
 protected:
  void SetUp() override {
    DevServerTest::SetUp();
    me = server().user();
    AppConstants::baseUrl = server().baseUrl();
    auto tokens = std::make_shared<InMemoryTokenStorage>();
    testing_support::await(tokens->saveToken(server().baseUrl(), me.email, me.apiKey));
    client = DioFactory::build(server().baseUrl(), tokens, std::make_shared<SilentLogSink>());
    // An instrumented devserver may stay silent longer than the program's bound while it builds
    // a page of thousands: there the client waits for it up to the (scaled) deadline.
    if (testing_support::instrumentedRun()) {
      client->options().receiveTimeout = testing_support::scaledTimeout(DioFactory::kDeadline);
      client->options().deadline = testing_support::scaledTimeout(DioFactory::kDeadline);
    }
    database = std::make_shared<AppDatabase>(folder.filePath(QStringLiteral("app_database.sqlite")));
    organizations = std::make_shared<OrganizationsLocalDataSource>(std::make_shared<OrganizationsDao>(database));
    organizationId =
        testing_support::await(organizations->addOrganization({QStringLiteral("Demo"), {}, server().baseUrl(), {}})).id;
    dataSource = std::make_shared<MessagesDataSourceImpl>(client);
    repository = std::make_shared<MessagesRepositoryImpl>(
        dataSource, std::make_shared<UsersRemoteDataSourceImpl>(client), organizations);
    // A signed-in client knows its server's level from the event queue's registration.
    const auto settings = server().call("GET", QStringLiteral("/api/v1/server_settings"));
    ServerFeatureLevel::record(server().baseUrl(), settings.json().value(QStringLiteral("zulip_feature_level")).toInt());
    server().clearRequests();
  }

  void TearDown() override {
    // A later server of this process may get the same port.
    ServerFeatureLevel::forget(server().baseUrl());
    AppConstants::baseUrl.clear();
    DevServerTest::TearDown();
  }

  // Stores `count` messages of one conversation at once; gives their ids.
  QList<qint64> injectMessages(const QJsonObject& message, int count) {
    QJsonObject body = message;
    body.insert(QStringLiteral("count"), count);
    const auto answer = server().call("POST", QStringLiteral("/devserver/messages/bulk"), body);
    if (answer.status != 200) throw std::runtime_error(answer.body.toStdString());
    QList<qint64> ids;
    for (const QJsonValue& id : answer.json().value(QStringLiteral("ids")).toArray()) ids.append(id.toInteger());
    return ids;
  }

  // The requests the server received outside the control API, without the ones a
  // filter drops.
  QList<QJsonObject> requestsTo(const QString& pathPrefix) {
    QList<QJsonObject> out;
    for (const QJsonValue& entry : server().requests()) {
      if (entry[QStringLiteral("path")].toString().startsWith(pathPrefix)) out.append(entry.toObject());
    }
    return out;
  }

  QTemporaryDir folder;
  testing_support::DemoUser me;
  std::shared_ptr<HttpClient> client;
  std::shared_ptr<AppDatabase> database;
  std::shared_ptr<OrganizationsLocalDataSource> organizations;
  qint64 organizationId = 0;
  std::shared_ptr<MessagesDataSourceImpl> dataSource;
  std::shared_ptr<MessagesRepositoryImpl> repository;
};

}  // namespace messages_testing

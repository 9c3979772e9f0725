#pragma once

// Starts the development server on a free loopback port for a test, talks to
// its control API and stops it again.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class QProcess;

namespace testing_support {

// A user of the server's fixture with the demo credentials.
struct DemoUser {
  qint64 userId = 0;
  QString email;
  QString fullName;
  QString password;
  QString apiKey;

  // The value of the Authorization header: "Basic " + base64("email:api_key").
  QByteArray authorization() const;
};

// An answer of the control API (or of any plain request made with `DevServer::call`).
struct HttpAnswer {
  int status = 0;
  QByteArray body;
  QJsonObject json() const;
};

class DevServer {
 public:
  struct Options {
    QString fixture;                         // the demo fixture when empty
    std::optional<double> heartbeatSeconds;  // the server's default (50 s) when none
    QStringList extraArguments;
  };

  DevServer();
  explicit DevServer(Options options);
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  quint16 port() const { return port_; }
  QString baseUrl() const;             // "http://127.0.0.1:PORT"
  QUrl url(const QString& path) const;  // baseUrl() + path (path and query, already encoded)

  // Demo credentials of a fixture user, read from the fixture file.
  DemoUser user(const QString& email = QStringLiteral("iago@tavrel.test")) const;

  // A blocking request on its own connection; the Qt event loop does not run meanwhile.
  HttpAnswer call(const QByteArray& method, const QString& path, const QJsonObject& body = {},
                  const QByteArray& authorization = {}) const;

  // Registers an event queue for the user; gives its id (empty when refused).
  QString openQueue(const DemoUser& user, const QJsonArray& eventTypes) const;
  // The events waiting on a queue, without blocking.
  QJsonArray pendingEvents(const DemoUser& user, const QString& queueId) const;

  // Control API; each throws std::runtime_error when the server refuses.
  // Stores a message and sends its "message" event to every recipient's queues; gives its id.
  // Keys: "sender" (e-mail or id), "type" ("stream"/"channel" or "private"/"direct"),
  // "to" (channel name or id; or a list of e-mails or ids), "topic", "content" (HTML), optional "timestamp".
  qint64 injectMessage(const QJsonObject& message) const;
  // Puts a raw event (its "id" is assigned per queue) on the queues of one user, or of everyone;
  // only queues registered for the event's type take it. Gives the number of queues reached.
  int pushEvent(const QJsonObject& event, std::optional<qint64> userId = std::nullopt) const;
  // The next `count` polls of "/events" answer with the error shape and this status and code.
  void failPolls(int count, int status = 500, const QString& code = QStringLiteral("INTERNAL_SERVER_ERROR")) const;
  // The next `count` registrations answer with values of the wrong types.
  void failRegistrations(int count) const;
  // Every later poll waits this long before it is served (0 ends it).
  void delayPolls(int milliseconds) const;
  // Every later answer of that exact path waits this long first (0 ends it): a held server.
  void delayPath(const QString& path, int milliseconds) const;
  // The next `count` polls lose their connection before the answer is complete
  // (headers arrive, the body never does): the client sees a closed connection.
  void dropConnections(int count) const;
  void expireQueue(const QString& queueId) const;
  void expireAllQueues() const;
  // [{"queue_id", "user_id", "event_types" (null: all), "pending", "active_polls"}]
  QJsonArray queues() const;
  // Requests received outside the control API, oldest first:
  // [{"method", "path", "query" {..}, "headers" {..}, "body", "user_id"}]; credentials show as "[redacted]".
  QJsonArray requests() const;
  void clearRequests() const;
  // Reloads the fixture; queues, faults and the request log are gone.
  void reset() const;

  // Stops the server with SIGTERM; gives its exit code, or -1 when it had to be killed.
  int stop();
  // Stops the server and starts it again on the same port: the fixture's state anew,
  // every queue gone, as after a restart of the real server.
  void restart();
  // Freezes the server (SIGSTOP): connections are accepted by the system, nothing answers.
  void pause();
  void resume();

 private:
  void launch(quint16 port);
  QJsonObject control(const QByteArray& method, const QString& path, const QJsonObject& body = {}) const;

  Options options_;
  std::unique_ptr<QProcess> process_;
  quint16 port_ = 0;
};

// A test that owns a running development server.
class DevServerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Override to start the server with other options.
  virtual DevServer::Options serverOptions() const { return {}; }

  DevServer& server() { return *server_; }

 private:
  std::unique_ptr<DevServer> server_;
};

}  // namespace testing_support

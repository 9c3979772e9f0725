/*
 * Runs the development server as a child process and speaks HTTP to it over blocking sockets, so a
 * test needs no event loop to drive it. Launching reads the port from the child's first output
 * line, and every later request goes to that port. The control methods build a small JSON body and
 * go through one helper that turns a status other than 200 into an exception, while requests to
 * the ordinary API return their status to the caller. User credentials come from the fixture file
 * and not from the running process. Stopping first needs a paused child to be resumed, which the
 * destructor and the restart both do.
 */
#include "support/devserver.h"

#include "core/network/http_client.h"
#include "support/await.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QProcess>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <csignal>
#include <sys/types.h>
#include <stdexcept>
#include "support/test_paths.h"

namespace testing_support {

namespace {

// Used both for the launch and for looking up users, so the credentials handed to a test come from
// the same file the server was given.
QString fixturePath(const DevServer::Options& options) {
  return options.fixture.isEmpty() ? testing_support::devserverFixture() : options.fixture;
}

// Being noreturn lets functions with a result, such as user(), end in this call without a return
// statement.
[[noreturn]] void fail(const QString& what) { throw std::runtime_error(what.toStdString()); }

}  // namespace

QByteArray DemoUser::authorization() const {
  return "Basic " + (email + QLatin1Char(':') + apiKey).toUtf8().toBase64();
}

// A body that is not a JSON object gives an empty object, so lookups in it yield defaults (0,
// empty string, empty array) instead of an error.
QJsonObject HttpAnswer::json() const { return QJsonDocument::fromJson(body).object(); }

DevServer::DevServer() : DevServer(Options{}) {}

DevServer::DevServer(Options options) : options_(std::move(options)) { launch(0); }

// Port 0 leaves the choice to the server; a restart passes the earlier port instead. Either way
// port_ is set from what the child prints. Throws when the child does not start, ends early or
// prints no usable port.
void DevServer::launch(quint16 port) {
  process_ = std::make_unique<QProcess>();
  QStringList args{QStringLiteral("--port"), QString::number(port), QStringLiteral("--fixture"), fixturePath(options_)};
  if (options_.heartbeatSeconds) {
    args << QStringLiteral("--heartbeat-seconds") << QString::number(*options_.heartbeatSeconds);
  }
  args << options_.extraArguments;
  // Only the error channel is forwarded to the test's own; standard output stays readable here, as
  // the port arrives on it.
  process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_->start(testing_support::devserverPath(), args);
  if (!process_->waitForStarted(10000)) fail(QStringLiteral("devserver did not start: ") + process_->errorString());

  // The first line of its output is the port (an instrumented build takes several times longer to get there).
  const QDeadlineTimer deadline(scaledTimeout(std::chrono::seconds(10)));
  while (!process_->canReadLine()) {
    // Checking the state as well as the deadline makes a child that exits at once fail here
    // without waiting out the whole time.
    if (process_->state() != QProcess::Running || deadline.hasExpired()) fail(QStringLiteral("devserver gave no port"));
    process_->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
  }
  bool ok = false;
  port_ = quint16(QString::fromUtf8(process_->readLine()).trimmed().toUInt(&ok));
  if (!ok || port_ == 0) fail(QStringLiteral("devserver printed no port"));
}

DevServer::~DevServer() {
  // A process stopped by SIGSTOP does not act on SIGTERM until it is continued, so without this a
  // paused server would sit out the wait in stop() and be killed.
  resume();
  stop();
}

void DevServer::restart() {
  resume();
  stop();
  // The same port keeps base URLs that clients already hold valid across the restart.
  launch(port_);
}

void DevServer::pause() {
  // The state check matters: processId() is 0 when nothing runs, and kill() with pid 0 signals the
  // caller's whole process group, the test included.
  if (process_ && process_->state() == QProcess::Running) ::kill(pid_t(process_->processId()), SIGSTOP);
}

void DevServer::resume() {
  // SIGCONT does nothing to a process that is not stopped, so callers need not track whether
  // pause() came before.
  if (process_ && process_->state() == QProcess::Running) ::kill(pid_t(process_->processId()), SIGCONT);
}

// May be called again after the server ended: process_ is kept, so the exit code of a normal end
// is reported once more, and -1 stands for a crash, a kill or no process.
int DevServer::stop() {
  if (!process_ || process_->state() == QProcess::NotRunning) {
    return process_ && process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : -1;
  }
  process_->terminate();
  if (!process_->waitForFinished(5000)) {
    process_->kill();
    process_->waitForFinished(5000);
    return -1;
  }
  return process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : -1;
}

QString DevServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

QUrl DevServer::url(const QString& path) const { return QUrl(baseUrl() + path); }

// Reads the file afresh on each call, so it works while the server is paused or stopped. The
// e-mail is compared without regard to case, and an unknown one throws.
DemoUser DevServer::user(const QString& email) const {
  QFile file(fixturePath(options_));
  if (!file.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot read ") + file.fileName());
  const QJsonArray users = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("users")).toArray();
  for (const QJsonValue& value : users) {
    const QJsonObject u = value.toObject();
    if (u.value(QStringLiteral("email")).toString().compare(email, Qt::CaseInsensitive) != 0) continue;
    return DemoUser{u.value(QStringLiteral("user_id")).toInteger(), u.value(QStringLiteral("email")).toString(),
                    u.value(QStringLiteral("full_name")).toString(), u.value(QStringLiteral("password")).toString(),
                    u.value(QStringLiteral("api_key")).toString()};
  }
  fail(QStringLiteral("no fixture user ") + email);
}

HttpAnswer DevServer::call(const QByteArray& method, const QString& path, const QJsonObject& body,
                           const QByteArray& authorization) const {
  // A server started with a test certificate speaks only TLS; its certificate is the test's own.
  const bool tls = options_.extraArguments.contains(QStringLiteral("--tls-cert"));
  // Until encryption is started a QSslSocket behaves as a plain TCP socket, so one object serves
  // both branches.
  QSslSocket socket;
  if (tls) {
    socket.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port_);
    if (!socket.waitForEncrypted(5000)) fail(QStringLiteral("cannot connect to the devserver over TLS"));
  } else {
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port_);
    if (!socket.waitForConnected(5000)) fail(QStringLiteral("cannot connect to the devserver"));
  }
  const QByteArray payload = body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
  // "Connection: close" asks the server to close after its answer, and that close is what ends the
  // read loop below.
  QByteArray request = method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port_) +
                       "\r\nConnection: close\r\n";
  if (!authorization.isEmpty()) request += "Authorization: " + authorization + "\r\n";
  if (!payload.isEmpty()) request += "Content-Type: application/json\r\n";
  request += "Content-Length: " + QByteArray::number(payload.size()) + "\r\n\r\n" + payload;
  socket.write(request);
  socket.waitForBytesWritten(5000);

  QByteArray response;
  const QDeadlineTimer deadline(15000);
  // The answer's length is not parsed: reading goes on until the connection closes or 15 s have
  // passed.
  while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
    socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    response += socket.readAll();
  }
  // Takes bytes still buffered when the connection closed before or during the loop.
  response += socket.readAll();

  const int headerEnd = response.indexOf("\r\n\r\n");
  const QList<QByteArray> statusLine = response.left(response.indexOf("\r\n")).split(' ');
  if (headerEnd < 0 || statusLine.size() < 2) fail(QStringLiteral("no answer to %1 %2").arg(QString::fromLatin1(method), path));
  // "HTTP/1.1 200 OK" splits into three parts, and the second gives 200. The body starts 4 bytes
  // past headerEnd, after the blank line.
  return HttpAnswer{statusLine[1].toInt(), response.mid(headerEnd + 4)};
}

QJsonObject DevServer::control(const QByteArray& method, const QString& path, const QJsonObject& body) const {
  const HttpAnswer answer = call(method, QStringLiteral("/devserver") + path, body);
  if (answer.status != 200) {
    fail(QStringLiteral("devserver %1 answered %2: %3").arg(path).arg(answer.status).arg(QString::fromUtf8(answer.body)));
  }
  return answer.json();
}

qint64 DevServer::injectMessage(const QJsonObject& message) const {
  return control("POST", QStringLiteral("/messages"), message).value(QStringLiteral("id")).toInteger();
}

int DevServer::pushEvent(const QJsonObject& event, std::optional<qint64> userId) const {
  QJsonObject body{{QStringLiteral("event"), event}};
  // Without a user the key is left out altogether, which is how the event is addressed to
  // everyone.
  if (userId) body.insert(QStringLiteral("user_id"), *userId);
  return control("POST", QStringLiteral("/events"), body).value(QStringLiteral("queues")).toInt();
}

void DevServer::failPolls(int count, int status, const QString& code) const {
  control("POST", QStringLiteral("/fail_polls"),
          QJsonObject{{QStringLiteral("count"), count}, {QStringLiteral("status"), status}, {QStringLiteral("code"), code}});
}

void DevServer::failRegistrations(int count) const {
  control("POST", QStringLiteral("/fail_registrations"), QJsonObject{{QStringLiteral("count"), count}});
}

void DevServer::delayPolls(int milliseconds) const {
  control("POST", QStringLiteral("/delay_polls"), QJsonObject{{QStringLiteral("ms"), milliseconds}});
}

void DevServer::delayPath(const QString& path, int milliseconds) const {
  control("POST", QStringLiteral("/delay_path"), QJsonObject{{QStringLiteral("path"), path}, {QStringLiteral("ms"), milliseconds}});
}

void DevServer::dropConnections(int count) const {
  control("POST", QStringLiteral("/drop_connections"), QJsonObject{{QStringLiteral("count"), count}});
}

void DevServer::expireQueue(const QString& queueId) const {
  control("POST", QStringLiteral("/expire_queue"), QJsonObject{{QStringLiteral("queue_id"), queueId}});
}

void DevServer::expireAllQueues() const {
  control("POST", QStringLiteral("/expire_queue"), QJsonObject{{QStringLiteral("all"), true}});
}

QJsonArray DevServer::queues() const {
  return control("GET", QStringLiteral("/queues")).value(QStringLiteral("queues")).toArray();
}

QJsonArray DevServer::requests() const {
  return control("GET", QStringLiteral("/requests")).value(QStringLiteral("requests")).toArray();
}

void DevServer::clearRequests() const { control("DELETE", QStringLiteral("/requests")); }

void DevServer::reset() const { control("POST", QStringLiteral("/reset")); }

// The options are asked for here and not in a constructor, where a derived test's override would
// not yet be in effect.
void DevServerTest::SetUp() { server_ = std::make_unique<DevServer>(serverOptions()); }

void DevServerTest::TearDown() {
  // Requests the test left in flight end with it, as at the program's end: their tasks
  // would hold their clients and callers past the test.
  (void)HttpClient::endAll(QStringLiteral("The test ended"), scaledTimeout(std::chrono::seconds(10)));
  // Comes last, so the server is still there while the pending requests are being ended.
  server_.reset();
}

QString DevServer::openQueue(const DemoUser& user, const QJsonArray& eventTypes) const {
  const auto answer = call("POST", QStringLiteral("/api/v1/register"),
                           QJsonObject{{QStringLiteral("event_types"), eventTypes}}, user.authorization());
  // A refusal gives an empty id and no exception, unlike the control methods; a failed connection
  // still throws from call().
  if (answer.status != 200) return {};
  return answer.json().value(QStringLiteral("queue_id")).toString();
}

QJsonArray DevServer::pendingEvents(const DemoUser& user, const QString& queueId) const {
  const auto answer = call("GET", QStringLiteral("/api/v1/events?dont_block=true&queue_id=") + queueId, {},
                           user.authorization());
  return answer.json().value(QStringLiteral("events")).toArray();
}

}  // namespace testing_support

/*
 * Runs a D-Bus daemon inside a temporary folder and, when asked, a gnome-keyring daemon on that
 * bus, which is then driven by D-Bus calls and by the secret-tool command. The constructor writes
 * the bus configuration, starts the daemon, reads its address from standard output and connects.
 * address_ is set only after all of that worked, so an empty one marks a failed start, which
 * startKeyring, keyringRunning and the destructor test for. The direct calls share one connection,
 * found by connectionName_, while secret-tool makes its own from the address in its environment.
 */
#include "support/private_session.h"

#include "support/await.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>

#include <signal.h>
#include <sys/prctl.h>

using namespace std::chrono_literals;

namespace testing_support {

namespace {

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QString kSecretService = QStringLiteral("org.freedesktop.Secret.Service");

// A child of the test ends with it, also when the test is killed or crashes.
void endsWithTheTest(QProcess& process) {
  // The modifier runs in the child between fork and exec, so it has to be set before start(). The
  // kernel ties the signal to the thread that started the child: the child is also killed when
  // that thread ends.
  process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// Asks with SIGTERM first and kills after 5 seconds, so a stubborn process can hold the caller for
// about 10 seconds.
void stopProcess(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(5000)) {
    process.kill();
    process.waitForFinished(5000);
  }
}

// Blocks until the reply or the D-Bus timeout. A failure comes back as an error message, so
// callers that care check the reply's type.
QDBusMessage callSecrets(const QDBusConnection& bus, const QString& interface, const QString& method,
                         const QVariantList& arguments) {
  QDBusMessage request =
      QDBusMessage::createMethodCall(kSecrets, QStringLiteral("/org/freedesktop/secrets"), interface, method);
  request.setArguments(arguments);
  return QDBusConnection(bus).call(request);
}

// An error reply holds no object path, so the result is then an empty path.
QDBusObjectPath defaultCollection(const QDBusConnection& bus) {
  return callSecrets(bus, kSecretService, QStringLiteral("ReadAlias"), {QStringLiteral("default")})
      .arguments()
      .value(0)
      .value<QDBusObjectPath>();
}

}  // namespace

PrivateSession::PrivateSession() : PrivateSession(Options{}) {}

PrivateSession::PrivateSession(Options options) : options_(std::move(options)) {
  // Qt keeps its connections in a table for the whole process, by name; the object's address keeps
  // two live sessions apart.
  connectionName_ = QStringLiteral("private-session-%1").arg(quintptr(this));
  if (!folder_.isValid()) return;
  for (const char* name : {"bus", "runtime", "keyring"}) QDir(folder_.path()).mkpath(QString::fromLatin1(name));
  // The XDG base directory rules ask for a runtime folder that its owner alone can use (mode
  // 0700).
  QFile::setPermissions(runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // Written into the options themselves, so it replaces a caller's value and reaches the keyring
  // too, whose environment is copied from here.
  options_.environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());

  const QString services =
      options_.serviceDir.isEmpty() ? QString() : QStringLiteral("  <servicedir>%1</servicedir>\n").arg(options_.serviceDir);
  QFile config(folder_.filePath(QStringLiteral("bus.conf")));
  if (!config.open(QIODevice::WriteOnly)) return;
  config.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
%2  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                   .arg(folder_.filePath(QStringLiteral("bus")), services)
                   .toUtf8());
  // Closing flushes the text to disk; the daemon reads the file as soon as it starts.
  config.close();
  bus_.setProcessEnvironment(options_.environment);
  endsWithTheTest(bus_);
  // Without forking the daemon stays the direct child, so its state, its signals and its standard
  // output, where the address is printed, remain those of bus_.
  bus_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                             QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
  if (!bus_.waitForStarted() || !waitUntil([&] { return bus_.canReadLine(); }, 10s)) return;
  const QString address = QString::fromUtf8(bus_.readLine()).trimmed();
  if (!QDBusConnection::connectToBus(address, connectionName_).isConnected()) return;
  address_ = address;
}

// The keyring is a client of the bus and goes first. folder_ is declared before both processes, so
// it is destroyed, and its files removed, after them.
PrivateSession::~PrivateSession() {
  stopProcess(keyring_);
  if (!address_.isEmpty()) QDBusConnection::disconnectFromBus(connectionName_);
  stopProcess(bus_);
}

QString PrivateSession::runtimeDir() const { return folder_.filePath(QStringLiteral("runtime")); }

QDBusConnection PrivateSession::connection() const { return QDBusConnection(connectionName_); }

QProcessEnvironment PrivateSession::keyringEnvironment() const {
  QProcessEnvironment env = options_.environment;
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
  // The keyring's files live in the session's folder, never in the user's keyrings.
  env.insert(QStringLiteral("XDG_DATA_HOME"), folder_.filePath(QStringLiteral("keyring")));
  env.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
  return env;
}

bool PrivateSession::startKeyring() {
  if (address_.isEmpty() || keyring_.state() != QProcess::NotRunning) return false;
  keyring_.setProcessEnvironment(keyringEnvironment());
  endsWithTheTest(keyring_);
  keyring_.start(QStringLiteral("gnome-keyring-daemon"),
                 {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
  if (!keyring_.waitForStarted()) return false;
  // The daemon takes the password from standard input up to its end, so the channel must be
  // closed, and no newline is added because it would count as part of the password.
  keyring_.write(options_.keyringPassword);
  keyring_.closeWriteChannel();
  return waitUntil([&] { return keyringRunning(); }, 10s);
}

void PrivateSession::stopKeyring() {
  if (keyring_.state() == QProcess::NotRunning) return;
  stopProcess(keyring_);
  // Waits for the name to leave the bus; otherwise a startKeyring() right after could take the old
  // owner of the name for the new daemon.
  waitUntil([&] { return !keyringRunning(); }, 5s);
}

bool PrivateSession::keyringRunning() const {
  // The address is tested first because interface() is null on a connection that was never made. A
  // failed query counts as not running.
  return !address_.isEmpty() && connection().interface()->isServiceRegistered(kSecrets).value();
}

bool PrivateSession::lockKeyring() {
  const QDBusMessage reply = callSecrets(connection(), kSecretService, QStringLiteral("Lock"),
                                         {QVariant::fromValue(QList<QDBusObjectPath>{defaultCollection(connection())})});
  // The property is read back because a reply to Lock does not by itself mean that the collection
  // was locked. An unknown state (nullopt) equals neither true nor false, so it fails here and in
  // unlockKeyring().
  return reply.type() == QDBusMessage::ReplyMessage && keyringLocked() == true;
}

bool PrivateSession::unlockKeyring() {
  // The "plain" algorithm sends secrets unencrypted over the bus and takes an empty string as its
  // input. The reply holds the algorithm's output, then the session's path, hence value(1) below.
  const QDBusMessage session = callSecrets(connection(), kSecretService, QStringLiteral("OpenSession"),
                                           {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
  if (session.type() != QDBusMessage::ReplyMessage) return false;
  QDBusArgument secret;
  // The Secret structure of the Secret Service: session path, algorithm parameters (empty for
  // "plain"), the value and its content type, in this order.
  secret.beginStructure();
  secret << session.arguments().value(1).value<QDBusObjectPath>() << QByteArray() << options_.keyringPassword
         << QStringLiteral("text/plain");
  secret.endStructure();
  const QDBusMessage reply = callSecrets(connection(), QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                                         QStringLiteral("UnlockWithMasterPassword"),
                                         {QVariant::fromValue(defaultCollection(connection())), QVariant::fromValue(secret)});
  return reply.type() == QDBusMessage::ReplyMessage && keyringLocked() == false;
}

std::optional<bool> PrivateSession::keyringLocked() const {
  QDBusMessage request = QDBusMessage::createMethodCall(kSecrets, defaultCollection(connection()).path(),
                                                        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  request.setArguments({QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")});
  const QDBusMessage reply = connection().call(request);
  if (reply.type() != QDBusMessage::ReplyMessage) return std::nullopt;
  // Properties.Get wraps its result in a variant, which is taken off before the bool is read.
  return reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
}

bool PrivateSession::runSecretTool(const QStringList& arguments, const QByteArray& input, QByteArray* output) {
  QProcess tool;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
  tool.setProcessEnvironment(env);
  tool.start(QStringLiteral("secret-tool"), arguments);
  if (!tool.waitForStarted()) return false;
  tool.write(input);
  // The end of the input tells a storing secret-tool that the value is complete.
  tool.closeWriteChannel();
  if (!tool.waitForFinished()) return false;
  if (output) *output = tool.readAllStandardOutput();
  return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

bool PrivateSession::storeSecret(const QString& service, const QString& key, const QByteArray& value) {
  return runSecretTool({QStringLiteral("store"), QStringLiteral("--label=test"), QStringLiteral("user"), key,
                        QStringLiteral("server"), service, QStringLiteral("type"), QStringLiteral("plaintext")},
                       value, nullptr);
}

// The lookup gives user and server only; the extra "type" attribute that storeSecret files need
// not be named to match.
std::optional<QByteArray> PrivateSession::lookUpSecret(const QString& service, const QString& key) {
  QByteArray value;
  if (!runSecretTool({QStringLiteral("lookup"), QStringLiteral("user"), key, QStringLiteral("server"), service}, {}, &value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace testing_support

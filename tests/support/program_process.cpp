#include "support/program_process.h"

#include "support/await.h"
#include "support/qml_warnings.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>

using namespace std::chrono_literals;

namespace testing_support {

const ScreenNode* findNode(const Screen& screen, const QString& role, const QString& name) {
  for (const ScreenNode& node : screen) {
    if (node.role == role && node.name == name) return &node;
  }
  return nullptr;
}

QStringList childNames(const Screen& screen, const QString& role, const QString& name) {
  QStringList names;
  for (qsizetype i = 0; i < screen.size(); ++i) {
    if (screen[i].role != role || screen[i].name != name) continue;
    for (qsizetype j = i + 1; j < screen.size() && screen[j].depth > screen[i].depth; ++j) {
      if (screen[j].depth == screen[i].depth + 1) names.append(screen[j].name);
    }
    break;
  }
  return names;
}

std::string describeScreen(const Screen& screen) {
  QString out;
  for (const ScreenNode& node : screen) {
    out += QString(node.depth, QLatin1Char(' ')) + node.role + QStringLiteral(" \"") + node.name + QLatin1Char('"');
    if (!node.text.isEmpty()) out += QStringLiteral(" {") + node.text + QLatin1Char('}');
    out += QLatin1Char('\n');
  }
  return out.toStdString();
}

namespace {

// A child of the test ends with it, also when the test is killed or crashes.
void endsWithTheTest(QProcess& process) {
  process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QByteArray kKeyringPassword = "program-keyring";

QDBusMessage callSecrets(const QString& busName, const QString& interface, const QString& method,
                         const QVariantList& arguments) {
  QDBusMessage request =
      QDBusMessage::createMethodCall(kSecrets, QStringLiteral("/org/freedesktop/secrets"), interface, method);
  request.setArguments(arguments);
  return QDBusConnection(busName).call(request);
}

QDBusObjectPath defaultCollection(const QString& busName) {
  return callSecrets(busName, QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"),
                     {QStringLiteral("default")})
      .arguments()
      .value(0)
      .value<QDBusObjectPath>();
}

}  // namespace

ProgramProcess::ProgramProcess() {
  for (const char* folder : {"config", "data", "cache", "home"}) QDir(profile_.path()).mkpath(QString::fromLatin1(folder));
  certificates_ = std::make_unique<TestCertificates>();

  // An X server of the test's own: its keyboard and windows are this test's alone.
  endsWithTheTest(xServer_);
  xServer_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                          QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp")});
  if (!xServer_.waitForStarted() || !waitUntil([&] { return xServer_.canReadLine(); }, 20s)) {
    ADD_FAILURE() << "no X server: " << xServer_.readAllStandardError().toStdString();
  } else {
    display_ = QLatin1Char(':') + QString::fromLatin1(xServer_.readLine()).trimmed();
  }

  DevServer::Options serverOptions;
  serverOptions.extraArguments = {QStringLiteral("--tls-cert"), certificates_->serverCertPath(),
                                  QStringLiteral("--tls-key"), certificates_->serverKeyPath()};
  server_ = std::make_unique<DevServer>(serverOptions);
  // A session of its own: the accessibility bus's socket lives in the session's runtime
  // folder, never in one that another run's bus may replace or remove.
  if (!startOwnSession()) ADD_FAILURE() << "no D-Bus session or keyring of the test's own";
}

QString ProgramProcess::busName() const { return QStringLiteral("program-process-%1").arg(quintptr(this)); }

bool ProgramProcess::startOwnSession() {
  const QString runtime = profile_.filePath(QStringLiteral("runtime"));
  QDir().mkpath(runtime);
  QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), display_);
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
  // The session starts one service by itself, the accessibility bus. No keyring prompt:
  // a locked keyring is refused at once, as when the user dismisses the desktop's prompt.
  const QString services = profile_.filePath(QStringLiteral("services"));
  QDir().mkpath(services);
  if (!QFile::copy(QStringLiteral("/usr/share/dbus-1/services/org.a11y.Bus.service"),
                   services + QStringLiteral("/org.a11y.Bus.service"))) {
    return false;
  }
  QFile config(profile_.filePath(QStringLiteral("session.conf")));
  if (!config.open(QIODevice::WriteOnly)) return false;
  config.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <servicedir>%1</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)").arg(services).toUtf8());
  config.close();
  sessionBus_.setProcessEnvironment(env);
  endsWithTheTest(sessionBus_);
  sessionBus_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                                   QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
  if (!sessionBus_.waitForStarted() || !waitUntil([&] { return sessionBus_.canReadLine(); }, 10s)) return false;
  sessionAddress_ = QString::fromUtf8(sessionBus_.readLine()).trimmed();
  QDBusConnection bus = QDBusConnection::connectToBus(sessionAddress_, busName());
  if (!bus.isConnected()) return false;

  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionAddress_);
  // The keyring's files live in the profile's folder, never in the user's keyrings.
  env.insert(QStringLiteral("XDG_DATA_HOME"), profile_.filePath(QStringLiteral("keyrings")));
  keyring_.setProcessEnvironment(env);
  endsWithTheTest(keyring_);
  keyring_.start(QStringLiteral("gnome-keyring-daemon"),
                 {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
  if (!keyring_.waitForStarted()) return false;
  keyring_.write(kKeyringPassword);
  keyring_.closeWriteChannel();
  return waitUntil([&] { return bus.interface()->isServiceRegistered(kSecrets).value(); }, 10s);
}

bool ProgramProcess::lockKeyring() {
  const QDBusMessage reply = callSecrets(busName(), QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"),
                                         {QVariant::fromValue(QList<QDBusObjectPath>{defaultCollection(busName())})});
  return reply.type() == QDBusMessage::ReplyMessage && keyringLocked() == true;
}

std::optional<bool> ProgramProcess::keyringLocked() const {
  QDBusMessage request = QDBusMessage::createMethodCall(kSecrets, defaultCollection(busName()).path(),
                                                        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  request.setArguments({QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")});
  const QDBusMessage reply = QDBusConnection(busName()).call(request);
  if (reply.type() != QDBusMessage::ReplyMessage) return std::nullopt;
  return reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
}

bool ProgramProcess::unlockKeyring() {
  const QDBusMessage session =
      callSecrets(busName(), QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("OpenSession"),
                  {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
  if (session.type() != QDBusMessage::ReplyMessage) return false;
  QDBusArgument secret;
  secret.beginStructure();
  secret << session.arguments().value(1).value<QDBusObjectPath>() << QByteArray() << kKeyringPassword
         << QStringLiteral("text/plain");
  secret.endStructure();
  const QDBusMessage reply = callSecrets(busName(), QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                                         QStringLiteral("UnlockWithMasterPassword"),
                                         {QVariant::fromValue(defaultCollection(busName())), QVariant::fromValue(secret)});
  return reply.type() == QDBusMessage::ReplyMessage && keyringLocked() == false;
}

QProcessEnvironment ProgramProcess::environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), display_);
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionAddress_);
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), profile_.filePath(QStringLiteral("runtime")));
  env.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
  return env;
}

ProgramProcess::~ProgramProcess() {
  if (program_ && program_->state() != QProcess::NotRunning) {
    program_->kill();
    program_->waitForFinished(5000);
  }
  program_.reset();
  server_.reset();
  for (QProcess* process : {&keyring_, &sessionBus_}) {
    if (process->state() == QProcess::NotRunning) continue;
    process->terminate();
    if (!process->waitForFinished(5000)) {
      process->kill();
      process->waitForFinished(5000);
    }
  }
  if (!sessionAddress_.isEmpty()) QDBusConnection::disconnectFromBus(busName());
  xServer_.terminate();
  if (!xServer_.waitForFinished(5000)) {
    xServer_.kill();
    xServer_.waitForFinished(5000);
  }
}

QString ProgramProcess::link() const { return QStringLiteral("https://127.0.0.1:%1").arg(server_->port()); }

bool ProgramProcess::start() {
  if (running()) {
    ADD_FAILURE() << "the program is already running";
    return false;
  }
  QProcessEnvironment env = environment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
  env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
  env.remove(QStringLiteral("LANGUAGE"));
  env.remove(QStringLiteral("LC_ALL"));
  env.remove(QStringLiteral("LC_MESSAGES"));
  env.insert(QStringLiteral("TAVREL_LOOPBACK_ONLY"), QStringLiteral("1"));
  // The program trusts the test's certificate authority alone: it talks to nothing else.
  env.insert(QStringLiteral("SSL_CERT_FILE"), certificates_->caPath());
  env.remove(QStringLiteral("SSL_CERT_DIR"));
  env.insert(QStringLiteral("HOME"), profile_.filePath(QStringLiteral("home")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), profile_.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_DATA_HOME"), profile_.filePath(QStringLiteral("data")));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), profile_.filePath(QStringLiteral("cache")));

  output_.clear();
  program_ = std::make_unique<QProcess>();
  program_->setProcessEnvironment(env);
  program_->setWorkingDirectory(profile_.filePath(QStringLiteral("home")));
  program_->setProcessChannelMode(QProcess::MergedChannels);
  endsWithTheTest(*program_);
  QObject::connect(program_.get(), &QProcess::readyRead, program_.get(),
                   [this] { output_ += program_->readAll(); });
  program_->start(hostProgram(), {});
  if (!program_->waitForStarted(10000)) {
    ADD_FAILURE() << "the program did not start: " << program_->errorString().toStdString();
    return false;
  }
  // Its bridge joins the accessibility bus a moment after the window shows.
  const Screen shown = readUntil([](const Screen& s) { return findNode(s, QStringLiteral("frame"), QStringLiteral("Tavrel")); }, 30s);
  if (!findNode(shown, QStringLiteral("frame"), QStringLiteral("Tavrel"))) {
    ADD_FAILURE() << "no window on the accessibility bus: " << readError_.toStdString() << "\n" << output().toStdString();
    return false;
  }
  return true;
}

bool ProgramProcess::running() const { return program_ && program_->state() != QProcess::NotRunning; }

bool ProgramProcess::endsWithin(std::chrono::milliseconds timeout) {
  return waitUntil([&] { return !running(); }, timeout);
}

bool ProgramProcess::quit() {
  if (!running()) return false;
  if (!press(QStringLiteral("push button"), QStringLiteral("Close"))) return false;
  if (!endsWithin(30s)) {
    ADD_FAILURE() << "the program did not end after its window closed\n" << output().toStdString();
    return false;
  }
  // A broken view in this start fails the test, as in every view test.
  const QStringList faults = viewFaults();
  EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
  return program_->exitStatus() == QProcess::NormalExit && program_->exitCode() == 0;
}

QString ProgramProcess::output() {
  if (program_) output_ += program_->readAll();
  return QString::fromLocal8Bit(output_);
}

QStringList ProgramProcess::viewFaults() {
  QStringList faults;
  for (const QString& line : output().split(QLatin1Char('\n'))) {
    if (QmlWarnings::isFault(line)) faults.append(line);
  }
  return faults;
}

bool ProgramProcess::runScript(const QString& script, const QStringList& arguments, QByteArray* out, QString* why) {
  // A script that cannot join the accessibility bus ends at once, before it reads or types
  // anything (the bus's launcher is sometimes slow to answer): it is run again.
  for (int attempt = 1;; ++attempt) {
    QProcess python;
    python.setProcessEnvironment(environment());
    // The system interpreter: pyatspi is a Debian package.
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{script} + arguments);
    if (!waitUntil([&] { return python.state() == QProcess::NotRunning; }, 40s)) {
      python.kill();
      python.waitForFinished(5000);
      if (why) *why = QStringLiteral("the script did not finish");
      return false;
    }
    if (out) *out = python.readAllStandardOutput();
    const QString errors = QString::fromUtf8(python.readAllStandardError());
    if (why) *why = errors;
    const bool noBus = (python.exitStatus() == QProcess::CrashExit || python.exitCode() != 0) &&
                       errors.contains(QLatin1String("Couldn't connect to accessibility bus"));
    if (noBus && attempt < 3) continue;
    return python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
  }
}

Screen ProgramProcess::read() {
  Screen screen;
  if (!running()) return screen;
  QByteArray out;
  if (!runScript(sourceDir() + QStringLiteral("/tests/atspi/atspi_tree.py"),
                 {QString::number(program_->processId()), QStringLiteral("--no-cache")}, &out, &readError_)) {
    return screen;
  }
  for (const QByteArray& line : out.split('\n')) {
    const QList<QByteArray> parts = line.split('\t');
    if (parts.size() < 5) continue;
    screen.append({parts[0].toInt(), QString::fromUtf8(parts[1]), QString::fromUtf8(parts[2]), QString::fromUtf8(parts[4])});
  }
  return screen;
}

Screen ProgramProcess::readUntil(const std::function<bool(const Screen&)>& ready, std::chrono::milliseconds timeout) {
  Screen screen;
  const QDeadlineTimer deadline(timeout);
  do {
    screen = read();
    if (ready(screen)) break;
    // Each read takes a moment of its own; a short pause keeps the bus from being flooded.
    QTest::qWait(200);
  } while (!deadline.hasExpired() && running());
  return screen;
}

bool ProgramProcess::type(const QString& role, const QString& name, const QString& text, bool enter) {
  QStringList arguments{QStringLiteral("type"), QString::number(program_->processId()), role, name, text};
  if (enter) arguments.append(QStringLiteral("--enter"));
  QString why;
  if (!runScript(sourceDir() + QStringLiteral("/tests/support/program_input.py"), arguments, nullptr, &why)) {
    ADD_FAILURE() << "could not type into " << name.toStdString() << ": " << why.toStdString();
    return false;
  }
  return true;
}

bool ProgramProcess::press(const QString& role, const QString& name) {
  QString why;
  if (!runScript(sourceDir() + QStringLiteral("/tests/support/program_input.py"),
                 {QStringLiteral("press"), QString::number(program_->processId()), role, name}, nullptr, &why)) {
    ADD_FAILURE() << "could not press " << name.toStdString() << ": " << why.toStdString();
    return false;
  }
  return true;
}

QString englishText(const QString& keyPath) {
  static const QJsonObject english = [] {
    QFile file(sourceDir() + QStringLiteral("/app/i18n/en.json"));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
  }();
  QJsonValue value = english;
  for (const QString& key : keyPath.split(QLatin1Char('.'))) value = value.toObject().value(key);
  if (!value.isString()) ADD_FAILURE() << "no English text " << keyPath.toStdString();
  return value.toString();
}

void ProgramProcess::signIn(const QString& email) {
  ASSERT_TRUE(type(QStringLiteral("text"), englishText(QStringLiteral("auth.organizationLink")), link(), true));
  ASSERT_TRUE(type(QStringLiteral("text"), englishText(QStringLiteral("auth.email")), email));
  ASSERT_TRUE(type(QStringLiteral("password text"), englishText(QStringLiteral("auth.password")),
                   server_->user(email).password, true));
  const QString chats = englishText(QStringLiteral("accessibility.chatList"));
  const Screen home = readUntil([&](const Screen& s) { return !childNames(s, QStringLiteral("list"), chats).isEmpty(); }, 40s);
  ASSERT_FALSE(childNames(home, QStringLiteral("list"), chats).isEmpty()) << "no chats listed\n" << describeScreen(home);
}

}  // namespace testing_support

/*
 * Runs the real program in surroundings of the test's own: an X server, a D-Bus session with a
 * keyring, a development server over TLS and a temporary profile. Python scripts, given the
 * program's process id, read its accessibility tree and send it input; the tree comes back as a
 * flat list in which depths keep the nesting. The constructor starts the display before the
 * session, whose environment names it, and the destructor ends the program before what it depends
 * on. After quit() or kill(), start() can run the program again on the same profile, keyring and
 * server.
 */
#include "support/program_process.h"

#include "services/token_storage/secure_token_storage.h"
#include "support/await.h"
#include "support/qml_warnings.h"
#include "support/test_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QDeadlineTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

#include <signal.h>
#include <sys/prctl.h>

using namespace std::chrono_literals;

namespace testing_support {

// Both role and name must match exactly, and the first match in tree order wins. The pointer leads
// into `screen`, so it must not outlive that list or be used after the list is assigned anew.
const ScreenNode* findNode(const Screen& screen, const QString& role, const QString& name) {
  for (const ScreenNode& node : screen) {
    if (node.role == role && node.name == name) return &node;
  }
  return nullptr;
}

// A node's descendants follow it directly with greater depths. With depths 2, 3, 4, 3, 2 and a
// match on the first, the names at the two 3s are taken, the 4 is passed over as a grandchild, and
// the last 2 ends the loop. Only the first match is looked at; an empty result means no such node
// or no children.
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

const QByteArray kKeyringPassword = "program-keyring";

// The X server of that display accepts a client: the connection set-up of the X
// protocol (no authorization, as Xvfb runs) is answered with success.
bool displayAnswers(const QString& number) {
  QLocalSocket socket;
  // An X server of display N listens on the socket file XN in this folder.
  socket.connectToServer(QStringLiteral("/tmp/.X11-unix/X") + number);
  if (!socket.waitForConnected(5000)) return false;
  // The client's opening message: 'l' for little-endian, a pad byte, protocol version 11.0 as two
  // 16-bit numbers, then zero lengths for the authorization name and data, and padding.
  const char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  socket.write(setup, sizeof setup);
  if (!socket.waitForBytesWritten(5000)) return false;
  // One deadline covers the whole wait, so repeated wake-ups cannot stretch it past 10 seconds.
  QDeadlineTimer deadline(10s);
  while (socket.bytesAvailable() < 1) {
    if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime()))) return false;
  }
  // The first byte of the server's answer is its verdict: 1 is success, while 0 (refused) and 2
  // (more authentication wanted) count as no usable display.
  char status = 0;
  return socket.read(&status, 1) == 1 && status == 1;
}

// Leaves the pointer null, which connectNetwork() reads as no bridge yet. A null bridge is
// accepted.
void stopBridge(std::unique_ptr<QProcess>& bridge) {
  if (!bridge) return;
  bridge->kill();
  bridge->waitForFinished(5000);
  bridge.reset();
}

// Runs `ip link set lo <state>` in the network namespace of that process.
bool setLoopback(qint64 pid, const char* state) {
  // A new network namespace has the loopback as its only interface, so switching it works like
  // plugging a cable in or out. Only the network namespace is entered; the ip command still sees
  // the host's files.
  QProcess ip;
  ip.start(QStringLiteral("nsenter"), {QStringLiteral("--target"), QString::number(pid), QStringLiteral("--net"),
                                       QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"),
                                       QStringLiteral("lo"), QString::fromLatin1(state)});
  if (!ip.waitForFinished(10000) || ip.exitStatus() != QProcess::NormalExit || ip.exitCode() != 0) {
    ADD_FAILURE() << "cannot set the loopback " << state << ": " << ip.readAllStandardError().toStdString();
    return false;
  }
  return true;
}

}  // namespace

ProgramProcess::ProgramProcess() {
  // These names must match the folders that start() hands the program as HOME and the XDG
  // directories.
  for (const char* folder : {"config", "data", "cache", "home"}) QDir(profile_.path()).mkpath(QString::fromLatin1(folder));
  certificates_ = std::make_unique<TestCertificates>();

  // An X server of the test's own: its keyboard and windows are this test's alone.
  // Its display is used only once it answers a connection; one that does not (gone,
  // or its socket taken by another server on the machine) is replaced by another.
  for (int attempt = 0; attempt < 4 && display_.isEmpty(); ++attempt) display_ = startXServer();
  // The failure is recorded but construction goes on, so a test finds out through its gtest
  // result, not through an exception.
  if (display_.isEmpty()) ADD_FAILURE() << "no X server that answers";

  DevServer::Options serverOptions;
  serverOptions.extraArguments = {QStringLiteral("--tls-cert"), certificates_->serverCertPath(),
                                  QStringLiteral("--tls-key"), certificates_->serverKeyPath()};
  server_ = std::make_unique<DevServer>(serverOptions);
  // A session of its own: the accessibility bus's socket lives in the session's runtime
  // folder, never in one that another run's bus may replace or remove.
  if (!startOwnSession()) ADD_FAILURE() << "no D-Bus session or keyring of the test's own";
}

QString ProgramProcess::startXServer() {
  // One QProcess runs one program at a time, so the server of a failed attempt has to be gone
  // before the next start.
  if (xServer_.state() != QProcess::NotRunning) {
    xServer_.kill();
    xServer_.waitForFinished(5000);
  }
  endsWithTheTest(xServer_);
  // With -displayfd the server picks a free display number itself and writes it to the given
  // descriptor, here standard output, so tests running side by side need not agree on numbers.
  xServer_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                          QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp")});
  if (!xServer_.waitForStarted() || !waitUntil([&] { return xServer_.canReadLine(); }, 20s)) {
    // Goes to stderr and not to gtest: a later attempt may still succeed, and the constructor
    // reports the failure when none did.
    std::fprintf(stderr, "no X server: %s\n", xServer_.readAllStandardError().constData());
    return {};
  }
  const QString number = QString::fromLatin1(xServer_.readLine()).trimmed();
  // The process must still be running as well: if it died after printing its number, another
  // server behind the same socket could answer in its place.
  if (number.isEmpty() || xServer_.state() != QProcess::Running || !displayAnswers(number)) {
    std::fprintf(stderr, "the X server of display :%s does not answer; another is started\n", qPrintable(number));
    return {};
  }
  return QLatin1Char(':') + number;
}

bool ProgramProcess::startOwnSession() {
  // The session starts one service by itself, the accessibility bus. No keyring prompt:
  // a locked keyring is refused at once, as when the user dismisses the desktop's prompt.
  const QString services = profile_.filePath(QStringLiteral("services"));
  QDir().mkpath(services);
  if (!QFile::copy(QStringLiteral("/usr/share/dbus-1/services/org.a11y.Bus.service"),
                   services + QStringLiteral("/org.a11y.Bus.service"))) {
    return false;
  }
  PrivateSession::Options options;
  options.serviceDir = services;
  // Services that the bus starts inherit its environment, so the accessibility bus gets the test's
  // display from here.
  options.environment.insert(QStringLiteral("DISPLAY"), display_);
  options.keyringPassword = kKeyringPassword;
  session_ = std::make_unique<PrivateSession>(options);
  return !session_->address().isEmpty() && session_->startKeyring();
}

bool ProgramProcess::lockKeyring() { return session_->lockKeyring(); }

bool ProgramProcess::unlockKeyring() { return session_->unlockKeyring(); }

std::optional<bool> ProgramProcess::keyringLocked() const { return session_->keyringLocked(); }

// The common ground of the program, the scripts and the clipboard helper: they must share display,
// session bus and runtime folder to find each other. The Wayland and keyring variables are dropped
// because they would lead back to the user's own desktop.
QProcessEnvironment ProgramProcess::environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), display_);
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session_->address());
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), session_->runtimeDir());
  env.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
  return env;
}

ProgramProcess::~ProgramProcess() {
  stopBridge(bridge_);
  if (clipboard_) {
    clipboard_->kill();
    clipboard_->waitForFinished(5000);
  }
  // Killed without a clean end; a test that wants one calls quit() before this.
  if (program_ && program_->state() != QProcess::NotRunning) {
    program_->kill();
    program_->waitForFinished(5000);
  }
  // From here the order matters: the program is gone before its server, its session and, last, the
  // X server are taken away.
  program_.reset();
  server_.reset();
  session_.reset();
  xServer_.terminate();
  if (!xServer_.waitForFinished(5000)) {
    xServer_.kill();
    xServer_.waitForFinished(5000);
  }
}

QString ProgramProcess::link() const { return QStringLiteral("https://127.0.0.1:%1").arg(server_->port()); }

// Returns true only once the main window is visible on the accessibility bus, so input can follow
// at once. The profile is kept between starts, while the output and the bridge begin anew.
bool ProgramProcess::start(Network network) {
  if (running()) {
    ADD_FAILURE() << "the program is already running";
    return false;
  }
  QProcessEnvironment env = environment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  // Makes Qt publish its accessibility tree even though no screen reader is running; without it
  // the scripts would have nothing to read.
  env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
  env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
  // LANGUAGE, LC_ALL and LC_MESSAGES take precedence over LANG; left in, they could switch the
  // texts away from the English ones that englishText() looks for.
  env.remove(QStringLiteral("LANGUAGE"));
  env.remove(QStringLiteral("LC_ALL"));
  env.remove(QStringLiteral("LC_MESSAGES"));
  env.insert(QStringLiteral("TAVREL_LOOPBACK_ONLY"), QStringLiteral("1"));
  // The program trusts the test's certificate authority alone: it talks to nothing else.
  env.insert(QStringLiteral("SSL_CERT_FILE"), certificates_->caPath());
  // OpenSSL would also accept the authorities in this directory, next to the test's own file.
  env.remove(QStringLiteral("SSL_CERT_DIR"));
  env.insert(QStringLiteral("HOME"), profile_.filePath(QStringLiteral("home")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), profile_.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_DATA_HOME"), profile_.filePath(QStringLiteral("data")));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), profile_.filePath(QStringLiteral("cache")));
  // Comes last so that a test's own variables win over the ones set above.
  for (const QString& name : extraEnvironment_.keys()) env.insert(name, extraEnvironment_.value(name));

  // The old bridge was made for the process id of the previous run; connectNetwork() makes a new
  // one for this run.
  stopBridge(bridge_);
  output_.clear();
  program_ = std::make_unique<QProcess>();
  program_->setProcessEnvironment(env);
  program_->setWorkingDirectory(profile_.filePath(QStringLiteral("home")));
  // Qt writes its warnings to stderr; merged, they land in output_, where viewFaults() searches
  // for them.
  program_->setProcessChannelMode(QProcess::MergedChannels);
  endsWithTheTest(*program_);
  // The program's own QProcess is the context, so the connection ends with it when the next
  // start() replaces it.
  QObject::connect(program_.get(), &QProcess::readyRead, program_.get(),
                   [this] { output_ += program_->readAll(); });
  // On the loopback the program shares the host's network and reaches the server at once.
  // Otherwise it begins offline, in a network namespace whose loopback is still down, until
  // connectNetwork(). unshare replaces itself with the program, so processId() is the program's
  // own in both cases.
  if (network == Network::loopback) {
    program_->start(hostProgram(), {});
  } else {
    // A user namespace that maps the user to itself: the buses still know who connects.
    program_->start(QStringLiteral("unshare"),
                    {QStringLiteral("--map-current-user"), QStringLiteral("--net"), QStringLiteral("--"), hostProgram()});
  }
  if (!program_->waitForStarted(10000)) {
    ADD_FAILURE() << "the program did not start: " << program_->errorString().toStdString();
    return false;
  }
  // Its bridge joins the accessibility bus a moment after the window shows.
  const Screen shown = readUntil([](const Screen& s) { return findNode(s, QStringLiteral("frame"), QStringLiteral("Tavrel")); }, 30s);
  // readUntil() also returns its last screen when time runs out, so the condition has to be tested
  // again.
  if (!findNode(shown, QStringLiteral("frame"), QStringLiteral("Tavrel"))) {
    ADD_FAILURE() << "no window on the accessibility bus: " << readError_.toStdString() << "\n" << output().toStdString();
    return false;
  }
  return true;
}

// Needs a program started in its own network namespace. The first call builds the bridge to the
// server's port; a later one, after disconnectNetwork(), finds it still there.
bool ProgramProcess::connectNetwork() {
  if (!running()) {
    ADD_FAILURE() << "the program is not running";
    return false;
  }
  // The bridge outlives a disconnect, so raising the loopback again is enough.
  if (bridge_) return setLoopback(program_->processId(), "up");
  bridge_ = std::make_unique<QProcess>();
  endsWithTheTest(*bridge_);
  bridge_->start(QStringLiteral("/usr/bin/python3"), {sourceDir() + QStringLiteral("/tests/support/netns_bridge.py"),
                                                      QString::number(program_->processId()),
                                                      QString::number(server_->port())});
  // The script prints "ready" when the way is open. The wait also stops when the script ends, so a
  // crash shows at once; its missing line then fails the comparison.
  if (!bridge_->waitForStarted() ||
      !waitUntil([&] { return bridge_->canReadLine() || bridge_->state() == QProcess::NotRunning; }, 20s) ||
      bridge_->readLine().trimmed() != "ready") {
    ADD_FAILURE() << "no bridge into the program's network: " << bridge_->readAllStandardError().toStdString();
    stopBridge(bridge_);
    return false;
  }
  return true;
}

// Only the loopback goes down. The bridge stays, so connectNetwork() can restore the network, and
// without a bridge there is nothing to cut.
bool ProgramProcess::disconnectNetwork() {
  if (!running() || !bridge_) {
    ADD_FAILURE() << "the program has no network to lose";
    return false;
  }
  return setLoopback(program_->processId(), "down");
}

bool ProgramProcess::running() const { return program_ && program_->state() != QProcess::NotRunning; }

// Ends the program with SIGKILL, so it gets no chance to save or tidy up; quit() is the orderly
// way.
bool ProgramProcess::kill() {
  if (!running()) return false;
  program_->kill();
  return endsWithin(10s);
}

// Searches all subfolders and gives the first hit, or an empty string when there is none. The name
// is matched as a wildcard pattern.
QString ProgramProcess::dataFile(const QString& name) const {
  QDirIterator files(profile_.filePath(QStringLiteral("data")), {name}, QDir::Files, QDirIterator::Subdirectories);
  return files.hasNext() ? files.next() : QString();
}

bool ProgramProcess::endsWithin(std::chrono::milliseconds timeout) {
  return waitUntil([&] { return !running(); }, timeout);
}

// Closes the window through its button and waits for the process to end. True needs a normal exit
// with code 0; faults in the views are added to the test separately and do not change the result.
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
  // Picks up what has arrived but was not yet signalled, so the text is complete even right after
  // the program ended.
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
    QProcessEnvironment env = environment();
    // Its waits for the program grow as this build's do.
    env.insert(QStringLiteral("TAVREL_WAIT_SCALE"), QString::number(scaledTimeout(std::chrono::milliseconds(1)).count()));
    python.setProcessEnvironment(env);
    // The system interpreter: pyatspi is a Debian package.
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{script} + arguments);
    // The 40 seconds hold for one attempt, so a script that is run again gets them anew.
    if (!waitUntil([&] { return python.state() == QProcess::NotRunning; }, 40s)) {
      python.kill();
      python.waitForFinished(5000);
      if (why) *why = QStringLiteral("the script did not finish");
      return false;
    }
    if (out) *out = python.readAllStandardOutput();
    const QString errors = QString::fromUtf8(python.readAllStandardError());
    if (why) *why = errors;
    // Both signs are needed: a script that printed the message but still ended well is not run
    // again.
    const bool noBus = (python.exitStatus() == QProcess::CrashExit || python.exitCode() != 0) &&
                       errors.contains(QLatin1String("Couldn't connect to accessibility bus"));
    // Three runs at most. Other failures are not retried, since the script may already have typed
    // something and a second run would type it twice.
    if (noBus && attempt < 3) continue;
    return python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
  }
}

// An empty screen means that the program is not running or that the script failed; in the second
// case readError_ tells why.
Screen ProgramProcess::read() {
  Screen screen;
  if (!running()) return screen;
  QByteArray out;
  if (!runScript(sourceDir() + QStringLiteral("/tests/atspi/atspi_tree.py"),
                 {QString::number(program_->processId()), QStringLiteral("--no-cache")}, &out, &readError_)) {
    return screen;
  }
  for (const QByteArray& line : out.split('\n')) {
    // A line holds tab-separated fields, of which depth, role, name and, as the fifth, text are
    // used. Shorter lines are skipped, among them the empty piece after the last newline.
    const QList<QByteArray> parts = line.split('\t');
    if (parts.size() < 5) continue;
    screen.append({parts[0].toInt(), QString::fromUtf8(parts[1]), QString::fromUtf8(parts[2]), QString::fromUtf8(parts[4])});
  }
  return screen;
}

// Reads at least once and returns the last screen whether or not it was ready, so callers test it
// again. The wait also ends when the program does, and the deadline is checked only between reads.
Screen ProgramProcess::readUntil(const std::function<bool(const Screen&)>& ready, std::chrono::milliseconds timeout) {
  Screen screen;
  const QDeadlineTimer deadline(scaledTimeout(timeout));
  do {
    screen = read();
    if (ready(screen)) break;
    // Each read takes a moment of its own; a short pause keeps the bus from being flooded.
    QTest::qWait(200);
  } while (!deadline.hasExpired() && running());
  return screen;
}

// The script finds the field by its role and accessible name. Text may be empty when only Enter is
// wanted, as openDirectChat() does to open a row.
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

// On X11 the clipboard's content is served by the process that owns it, so the helper must stay
// alive until the paste is done. The earlier owner is ended first, and the member keeps the new
// one running.
bool ProgramProcess::copyFiles(const QStringList& paths) {
  if (clipboard_) {
    clipboard_->kill();
    clipboard_->waitForFinished(5000);
  }
  clipboard_ = std::make_unique<QProcess>();
  QProcessEnvironment env = environment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  clipboard_->setProcessEnvironment(env);
  clipboard_->start(QCoreApplication::applicationDirPath() + QStringLiteral("/tavrel_clipboard_owner"), paths);
  // The helper writes "ready" once it holds the clipboard; pasting before that could find the old
  // content or none.
  if (!waitUntil([&] { return clipboard_->canReadLine() || clipboard_->state() == QProcess::NotRunning; }, 20s) ||
      !clipboard_->readLine().startsWith("ready")) {
    ADD_FAILURE() << "the clipboard was not taken: " << clipboard_->readAllStandardError().toStdString();
    return false;
  }
  return true;
}

// Uses the script's "type" command with an empty text and --paste, so what arrives is whatever
// copyFiles() last put on the clipboard.
bool ProgramProcess::paste(const QString& role, const QString& name) {
  QString why;
  if (!runScript(sourceDir() + QStringLiteral("/tests/support/program_input.py"),
                 {QStringLiteral("type"), QString::number(program_->processId()), role, name, QString(),
                  QStringLiteral("--paste")},
                 nullptr, &why)) {
    ADD_FAILURE() << "could not paste into " << name.toStdString() << ": " << why.toStdString();
    return false;
  }
  return true;
}

// Follows the dots through nested objects: "auth.email" takes the object "auth", then its string
// "email". A wrong step gives an undefined value, which ends as a test failure and an empty
// string. The file is read once per test process.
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

QString ProgramProcess::databasePath() const {
  QDirIterator databases(profile_.filePath(QStringLiteral("data")), {QStringLiteral("app_database.sqlite")}, QDir::Files,
                         QDirIterator::Subdirectories);
  return databases.hasNext() ? databases.next() : QString();
}

// Makes a signed-in profile point at another address. That address is kept in the database, in the
// preferences and in the keyring, and the three have to agree. The steps are not undone on
// failure, so false may leave the profile partly moved.
bool ProgramProcess::moveOrganization(const QString& from, const QString& to) {
  if (running()) {
    ADD_FAILURE() << "the program is running: it keeps its own copy of the profile";
    return false;
  }
  // The database.
  const QString database = databasePath();
  if (database.isEmpty()) {
    ADD_FAILURE() << "no database in the profile";
    return false;
  }
  // In SQL a quote inside a string is written twice: it's becomes 'it''s'.
  const auto quoted = [](QString text) {
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
  };
  // Both values are filled in by one arg() call, so a percent sign followed by a digit inside an
  // address is not taken for a placeholder. changes() prints how many rows the update touched.
  const QString update = QStringLiteral("UPDATE organizations SET base_url = %1 WHERE base_url = %2; SELECT changes();")
                             .arg(quoted(to), quoted(from));
  QProcess sqlite;
  sqlite.start(QStringLiteral("sqlite3"), {database, update});
  // Exactly one row must have changed: 0 means that no organization had the old address, and more
  // than 1 that the address was not unique.
  if (!sqlite.waitForFinished(30000) || sqlite.exitCode() != 0 || sqlite.readAllStandardOutput().trimmed() != "1") {
    ADD_FAILURE() << "the organization at " << from.toStdString() << " was not moved: "
                  << sqlite.readAllStandardError().toStdString();
    return false;
  }
  // The preferences (the selected organization's address).
  QDirIterator settings(profile_.filePath(QStringLiteral("config")), {QStringLiteral("*.conf"), QStringLiteral("*.ini")},
                        QDir::Files, QDirIterator::Subdirectories);
  while (settings.hasNext()) {
    QFile file(settings.next());
    if (!file.open(QIODevice::ReadOnly)) continue;
    QByteArray text = file.readAll();
    file.close();
    if (!text.contains(from.toUtf8())) continue;
    text.replace(from.toUtf8(), to.toUtf8());
    // The byte count is compared too, so a short write is reported and not taken for success.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
      ADD_FAILURE() << "cannot write " << file.fileName().toStdString();
      return false;
    }
  }
  // The keys, filed under the address, and the list of addresses signed in to.
  const QString service = QStringLiteral("Tavrel");
  // Only the token decides whether the move worked; the session id and the CSRF token may be
  // missing and are then passed over.
  bool keyMoved = false;
  for (const QString& kind : {SecureTokenStorage::kTokenKind, SecureTokenStorage::kSessionIdKind,
                              SecureTokenStorage::kCsrfTokenKind}) {
    const auto value = session_->lookUpSecret(service, SecureTokenStorage::entryKey(kind, from));
    if (!value || value->isEmpty()) continue;
    if (!session_->storeSecret(service, SecureTokenStorage::entryKey(kind, to), *value)) return false;
    keyMoved = keyMoved || kind == SecureTokenStorage::kTokenKind;
  }
  const auto scopesKept = session_->lookUpSecret(service, SecureTokenStorage::kScopesKey);
  // With no list kept, this is an empty array, and it is stored as such below.
  QJsonArray scopes = QJsonDocument::fromJson(scopesKept.value_or(QByteArray())).array();
  for (qsizetype i = 0; i < scopes.size(); ++i) {
    if (scopes[i].toString() == from) scopes[i] = to;
  }
  const QByteArray scopesText = QJsonDocument(scopes).toJson(QJsonDocument::Compact);
  if (!keyMoved || !session_->storeSecret(service, SecureTokenStorage::kScopesKey, scopesText)) {
    ADD_FAILURE() << "the organization's key was not moved";
    return false;
  }
  return true;
}

// ASSERT_ macros leave only this function, so a caller that must not go on after a failed sign-in
// has to check for a fatal failure itself. The link is sent with Enter before the email field is
// looked for, and the password is the one the development server holds for that user.
void ProgramProcess::signIn(const QString& email) {
  ASSERT_TRUE(type(QStringLiteral("text"), englishText(QStringLiteral("auth.organizationLink")), link(), true));
  ASSERT_TRUE(type(QStringLiteral("text"), englishText(QStringLiteral("auth.email")), email));
  ASSERT_TRUE(type(QStringLiteral("password text"), englishText(QStringLiteral("auth.password")),
                   server_->user(email).password, true));
  const QString chats = englishText(QStringLiteral("accessibility.chatList"));
  // Signing in counts as done when the chat list has at least one entry, so the user needs an
  // existing chat.
  const Screen home = readUntil([&](const Screen& s) { return !childNames(s, QStringLiteral("list"), chats).isEmpty(); }, 40s);
  ASSERT_FALSE(childNames(home, QStringLiteral("list"), chats).isEmpty()) << "no chats listed\n" << describeScreen(home);
}

}  // namespace testing_support

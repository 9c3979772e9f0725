#pragma once

// The real program (korvane_tavrel) as a process of its own on a profile kept
// across its starts: preferences, database and cache in folders of the test's
// own, credentials in a Secret Service (gnome-keyring) on a D-Bus session of
// the test's own. It runs on an X server of its own and is read as a screen
// reader reads it, over that session's accessibility bus; keys reach it through
// that X server. It talks to the development server over https (a certificate
// authority of the test's own).

#include "support/devserver.h"
#include "support/private_session.h"
#include "support/test_tls.h"

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace testing_support {

// One node of what the program shows, as the accessibility bus gives it.
struct ScreenNode {
  int depth = 0;
  QString role, name, text;
};
using Screen = QList<ScreenNode>;

// The first node of that role and name; null when none.
const ScreenNode* findNode(const Screen& screen, const QString& role, const QString& name);
// Names of the nodes under the first node of that role and name, one level down.
QStringList childNames(const Screen& screen, const QString& role, const QString& name);
// A text of the program in English (app/i18n/en.json), by its key path ("auth.email").
QString englishText(const QString& keyPath);
// One line a node, indented by depth, for a failure message.
std::string describeScreen(const Screen& screen);

class ProgramProcess {
 public:
  // Makes the profile, the X server, the session and its keyring, and starts the
  // development server; the program is not started yet.
  ProgramProcess();
  ~ProgramProcess();
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  DevServer& server() { return *server_; }
  // The organization link of the development server.
  QString link() const;

  // Where a start may reach: the machine's loopback, or no network at all (a network
  // namespace of its own: no interface is up and the resolver cannot be reached, so a
  // connect fails as unreachable and a name does not resolve, without a packet sent).
  // Its X server, session and accessibility bus are socket files, reached from there too.
  enum class Network { loopback, none };
  // Starts the program on the kept profile; true once its window shows on the accessibility bus.
  bool start(Network network = Network::loopback);
  // A start without a network gains one: its namespace's loopback comes up, bridged to the
  // development server's port on the machine's loopback. true once the bridge listens.
  // Both take root (they enter the program's namespace from outside).
  bool connectNetwork();
  // It loses that network again (the loopback goes down): connections hang, new ones fail.
  bool disconnectNetwork();
  bool running() const;
  // Ends it at once (SIGKILL), as a crash or a power cut does; true once it ended.
  bool kill();
  // An environment entry of the later starts.
  void setStartEnvironment(const QString& name, const QString& value) { extraEnvironment_.insert(name, value); }
  // The first file of that name in the profile's data folder; "" when there is none.
  QString dataFile(const QString& name) const;
  // Whether it ended within the time (it is running until then).
  bool endsWithin(std::chrono::milliseconds timeout);
  // Closes its window as a person does; true when it ended with 0 in time. A broken view
  // in this start (see viewFaults) fails the test.
  bool quit();
  // What the program wrote to its error output in this start.
  QString output();
  // Lines of that output that show a broken view (script errors, failed assignments, binding loops).
  QStringList viewFaults();

  // What it shows now; empty when the bus cannot read it.
  Screen read();
  // Reads until `ready` holds of what it shows or the time runs out; the last read.
  Screen readUntil(const std::function<bool(const Screen&)>& ready, std::chrono::milliseconds timeout);
  // Types into the first field of that role and name (focused first), then Return when asked.
  bool type(const QString& role, const QString& name, const QString& text, bool enter = false);
  // Presses the first control of that role and name.
  bool press(const QString& role, const QString& name);
  // Puts these files on the program's clipboard, as a file manager's copy does; true once
  // they are there. They stay until the next call or the end of the test.
  bool copyFiles(const QStringList& paths);
  // Pastes (Ctrl+V) into the first field of that role and name (focused first).
  bool paste(const QString& role, const QString& name);

  // Locks or unlocks the keyring the program keeps its credentials in (unlocking as the
  // desktop's unlock prompt does, with the keyring's password); true once it is so.
  bool lockKeyring();
  bool unlockKeyring();
  // Whether the keyring is locked; nothing when the Secret Service does not say.
  std::optional<bool> keyringLocked() const;

  // The session the program runs on, with its keyring.
  PrivateSession& session() { return *session_; }

  // Gives the organization the kept profile signed in to at `from` the address `to`,
  // its keys in the keyring moved along, as if it had been signed in there. Only
  // while the program is not running.
  bool moveOrganization(const QString& from, const QString& to);

  // The kept profile's database file; empty before a start made one.
  QString databasePath() const;

  // From the link entry of a fresh profile: signs in with the fixture user's e-mail
  // (its demo password) and waits for the home with its chats.
  void signIn(const QString& email);

 private:
  bool runScript(const QString& script, const QStringList& arguments, QByteArray* out, QString* why);
  // The environment the program and the scripts that read it share: its display and session.
  QProcessEnvironment environment() const;
  // Starts an X server and returns its display once it answers; empty when it does not.
  QString startXServer();
  bool startOwnSession();

  QTemporaryDir profile_;
  std::unique_ptr<TestCertificates> certificates_;
  QProcess xServer_;
  QString display_;
  std::unique_ptr<PrivateSession> session_;
  std::unique_ptr<DevServer> server_;
  std::unique_ptr<QProcess> program_;
  // Carries the program's connections out of its namespace (connectNetwork).
  std::unique_ptr<QProcess> bridge_;
  // Holds the files of copyFiles on the clipboard.
  std::unique_ptr<QProcess> clipboard_;
  QByteArray output_;
  QProcessEnvironment extraEnvironment_;
  QString readError_;  // why the last read failed
};

}  // namespace testing_support

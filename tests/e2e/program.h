#pragma once

// The real program for end-to-end tests: the engine loads the application
// library as the host program does, against the development server over https
// (a certificate authority of the test's own), on a fresh profile. Tests find
// items by objectName or accessible name and drive them with mouse and keys on
// the real window.

#include "support/devserver.h"
#include "support/qml_warnings.h"
#include "support/test_tls.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickView>
#include <QString>
#include <QTemporaryDir>

#include <optional>

#include <chrono>
#include <functional>
#include <memory>

struct TavrelViewController;

namespace e2e {

using namespace std::chrono_literals;

// What a restart of the program keeps: its profile folder (preferences, database),
// the server on its port and the certificates it is served with.
struct KeptProfile {
  std::unique_ptr<testing_support::TestCertificates> certificates;
  std::unique_ptr<testing_support::DevServer> server;
  std::unique_ptr<QTemporaryDir> home;
};

class Program {
 public:
  // Starts the server and the program in a window of that size; the program
  // shows the organization link entry (not yet signed in).
  explicit Program(QSize size);
  // Starts the program again on what an earlier one kept; it shows what its
  // start-up decides (the home when an organization is stored).
  Program(QSize size, std::unique_ptr<KeptProfile> kept);
  // Hands the profile, the server and the certificates over for the next start;
  // this program then ends as its window's closing ends it.
  std::unique_ptr<KeptProfile> keep();
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  testing_support::DevServer& server() { return *server_; }
  // Another server on the same test certificates (a second organization).
  std::unique_ptr<testing_support::DevServer> startServer() const;
  QString link() const;
  QQuickView* view() const { return view_; }
  bool narrow() const { return view_ && view_->width() < 768; }
  void resize(QSize size);

  // The first shown item (visible, not faded out) of that objectName or
  // accessible name anywhere in the window, overlays included; null when none.
  QQuickItem* shown(const QString& name) const;
  // Waits for it; null (and a failure) when it does not show in time.
  QQuickItem* await(const QString& name, std::chrono::milliseconds timeout = 5s);
  // Waits until no item of that name is shown.
  bool gone(const QString& name, std::chrono::milliseconds timeout = 5s) const;
  // Shown items of that name, in window order.
  QList<QQuickItem*> allShown(const QString& name) const;
  // The screen name of the top page of a stack ("rootStack", "branch1", ...).
  QString top(const QString& stack = QStringLiteral("rootStack")) const;

  void click(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton);
  // Clicks the shown item of that name; false (and a failure) when there is none.
  bool click(const QString& name, Qt::MouseButton button = Qt::LeftButton);
  // A double click at `at` in the item, once it is scrolled into view.
  void doubleClick(QQuickItem* item, QPointF at);
  void key(int key, Qt::KeyboardModifiers modifiers = {});
  void type(const QString& text);
  // Focuses a field with a click and types into it.
  bool typeInto(QQuickItem* field, const QString& text);

  // The position in the server's request log; `requested` looks from there on.
  qsizetype mark() const { return server_->requests().size(); }
  bool requested(qsizetype since, const QString& method, const QString& pathEnd,
                 const QString& bodyHas = {}) const;

  // Signs in with the demo user (from the link entry when it is shown) and waits for the home with its chats.
  void signIn();
  // Back to the home with no chat open and no overlay: Escape until nothing is on top, then the router.
  void home();

 private:
  // Waits until the item can take a click and scrolls it into view; the point in the window.
  std::optional<QPoint> reach(QQuickItem* item, std::optional<QPointF> at);

  std::unique_ptr<testing_support::TestCertificates> certificates_;
  std::unique_ptr<testing_support::DevServer> server_;
  std::unique_ptr<QTemporaryDir> home_;
  QTemporaryDir noPrograms_;
  QByteArray savedPath_;
  QByteArray library_;
  TavrelViewController* controller_ = nullptr;
  QQuickView* view_ = nullptr;
};

// Ends the program and starts it again on the same profile and server, in a window of that size;
// `between` runs while no program runs (to stop or freeze the server, say).
void restart(std::optional<Program>& program, QSize size, const std::function<void(KeptProfile&)>& between = {});

// Waits for a condition while the event loop runs.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s);

}  // namespace e2e

#pragma once

// What the start does about the local database before anything reads it: another
// program holding it is waited out, and the keys of organizations lost with a
// damaged file leave the keyring.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>
#include <stdexcept>

class AppDatabase;
class GetAllOrganizationsUseCase;
class QQuickItem;
class QQuickWindow;
class TokenStorage;

// The user closed the start before it could finish: the program ends without an error.
class StartupCancelled : public std::runtime_error {
 public:
  StartupCancelled() : std::runtime_error("the start was cancelled") {}
};

// A notice saying the database is in use elsewhere, with Retry and Close: in the
// main window while that has nothing else to show, else in a small window of its own.
class DatabaseWaitNotice : public QObject {
  Q_OBJECT

 public:
  explicit DatabaseWaitNotice(QObject* parent = nullptr);
  ~DatabaseWaitNotice() override;

  void show();
  bool closedByUser() const { return closed_; }
  // The notice's own window; null when it shows in the main window.
  QQuickWindow* window() const { return window_; }
  // The notice in the main window; null when it has a window of its own.
  QQuickItem* content() const { return content_; }

  Q_INVOKABLE void retry();
  Q_INVOKABLE void closeByUser();

 Q_SIGNALS:
  // Retry pressed, or the window closed: the wait for the next attempt ends.
  void wakeRequested();

 private:
  QPointer<QQuickWindow> window_;
  QPointer<QQuickItem> content_;
  bool closed_ = false;
};

// Opens the database, trying again while another program holds it: as soon as a
// hold is seen (asked without waiting before each attempt, or an attempt refused) a
// notice shows until an attempt succeeds. Retry tries at once; closing the notice
// throws StartupCancelled. Other failures pass on.
QCoro::Task<> openDatabaseWaitingForLocks(std::shared_ptr<AppDatabase> database,
                                          std::chrono::milliseconds pause = std::chrono::seconds(1));

// Deletes the stored credentials of every organization the keyring lists that is not
// among the stored organizations (after the database was replaced by a fresh one).
// Only entries this program listed as its own are touched. The number of organizations cleared.
QCoro::Task<int> removeOrphanedCredentials(std::shared_ptr<TokenStorage> tokens,
                                           std::shared_ptr<GetAllOrganizationsUseCase> organizations);

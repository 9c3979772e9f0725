#pragma once

// One running program per profile: the first process holds a lock file in
// the profile folder and listens on a local socket; a later one asks it to
// bring its window forward and leaves.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  explicit SingleInstance(QString profileFolder, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Takes the profile for this process; false when another process holds it.
  bool claim();
  // Asks the process holding the profile to raise its window; false when it
  // did not answer within the time.
  bool askToRaise(int timeoutMs = 5000) const;

  // The local socket of a profile: under the runtime folder, named after the
  // profile's path.
  static QString serverName(const QString& profileFolder);

 Q_SIGNALS:
  void raiseRequested();

 private:
  void accept();

  QString profile_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer server_;
};

// Brings the program's main window forward, restoring it when minimized.
void RaiseMainWindow();

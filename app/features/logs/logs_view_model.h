#pragma once

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class LogsCubit;
class MultiPollingService;
class RealTimeConnection;

// A snapshot of the event connections: five text lines each, frozen when taken.
class LogConnectionsModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { BaseUrlRole = Qt::UserRole + 1, OrgIdRole, LastEventIdRole, QueueIdRole, IsActiveRole };

  struct Row {
    qint64 organizationId = 0;
    QString baseUrl;
    QString lastEventId;
    QString queueId;
    bool isActive = false;
    std::weak_ptr<RealTimeConnection> connection;
  };

  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void replace(QList<Row> rows);
  const QList<Row>& rows() const { return rows_; }

 private:
  QList<Row> rows_;
};

// What the log screen does: the connection snapshot and its buttons, and the two
// ways out for the log file (a copy in Downloads, and sharing).
class LogsViewModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QAbstractListModel* connections READ connections CONSTANT)
  Q_PROPERTY(QString shareSheetPath READ shareSheetPath NOTIFY shareSheetChanged)
  Q_PROPERTY(bool shareSheetOpen READ shareSheetOpen NOTIFY shareSheetChanged)
  Q_PROPERTY(int snackBarDuration READ snackBarDuration CONSTANT)

 public:
  static constexpr int kSnackBarDurationMs = 4000;

  explicit LogsViewModel(QObject* parent = nullptr);
  ~LogsViewModel() override;

  // Takes its services from the container unless they were given.
  void classBegin() override {}
  void componentComplete() override;
  void setServices(std::shared_ptr<LogsCubit> logs, std::shared_ptr<MultiPollingService> polling);

  // Stand-ins for the platform, for tests.
  void setPlatformDownloadsDir(std::function<QString()> resolve) { platformDownloadsDir_ = std::move(resolve); }
  void setFolderOpener(std::function<bool(const QUrl&)> open) { openFolder_ = std::move(open); }

  LogConnectionsModel* connections() { return &connections_; }
  QString shareSheetPath() const { return shareSheetPath_; }
  bool shareSheetOpen() const { return !shareSheetPath_.isEmpty(); }
  int snackBarDuration() const { return kSnackBarDurationMs; }

  Q_INVOKABLE void getConnections();
  Q_INVOKABLE void disconnectAt(int row);
  Q_INVOKABLE void deleteAt(int row);
  Q_INVOKABLE void saveLogsToDownloads();
  Q_INVOKABLE void showShareLogsSheet();
  Q_INVOKABLE void shareLogs();
  Q_INVOKABLE void closeShareSheet();

  // The folder for the copy: the platform's downloads folder, else HOME (or
  // UserProfile) + "/Downloads" when that folder exists; empty when none.
  QString resolveDownloadsDir() const;

  // Tasks behind the actions, for tests.
  QCoro::Task<> saveLogsToDownloadsTask();
  QCoro::Task<> showShareLogsSheetTask();

 Q_SIGNALS:
  void snackBar(const QString& message);
  void shareSheetChanged();

 private:
  QCoro::Task<std::optional<QString>> getLogFile();

  std::shared_ptr<LogsCubit> logs_;
  std::shared_ptr<MultiPollingService> polling_;
  LogConnectionsModel connections_;
  QString shareSheetPath_;
  std::function<QString()> platformDownloadsDir_;
  std::function<bool(const QUrl&)> openFolder_;
};

#pragma once

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "domain/update/entities/version_config_entity.h"

class UpdateCubit;
struct UpdateState;

// The releases of one channel as tiles, in index order. Rows are kept by
// release, so a new index inserts, moves, changes and removes rows.
class ReleaseListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { VersionRole = Qt::UserRole + 1, ShortVersionRole, ShowsShortVersionRole, IsLatestRole };

  struct Row {
    QString key;
    VersionEntryEntity entry;
    bool isLatest = false;
    bool operator==(const Row&) const = default;
  };

  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void setRows(QList<Row> rows);
  const QList<Row>& rows() const { return rows_; }

 private:
  QList<Row> rows_;
};

// What the update screen shows of UpdateState for the chosen channel, and its
// three actions. Takes the container's UpdateCubit unless one was given.
class UpdateViewModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QObject* updateCubit READ updateCubitObject WRITE setUpdateCubitObject NOTIFY updateCubitChanged)
  // "dev" (the first) or "stable".
  Q_PROPERTY(QString channel READ channel WRITE setChannel NOTIFY changed)
  Q_PROPERTY(QAbstractListModel* releases READ releases CONSTANT)
  // "list", "progress" or "restart".
  Q_PROPERTY(QString body READ body NOTIFY changed)
  // The version list: "spinner" (nothing known yet), "releases" or "message".
  Q_PROPERTY(QString listState READ listState NOTIFY changed)
  // The message in place of the list: the check's error; empty for "Nothing here yet".
  Q_PROPERTY(QString listMessage READ listMessage NOTIFY changed)
  // The small indicator beside the title: a check runs over a known index.
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
  // The installation's error above the list; empty when none.
  Q_PROPERTY(QString installError READ installError NOTIFY changed)
  Q_PROPERTY(bool downloading READ downloading NOTIFY changed)
  Q_PROPERTY(QString selectedVersion READ selectedVersion NOTIFY changed)
  // Between 0 and 1; below 0 while the size is unknown.
  Q_PROPERTY(double progress READ progress NOTIFY changed)
  Q_PROPERTY(QString downloadedSize READ downloadedSize NOTIFY changed)
  // Empty while the size is unknown.
  Q_PROPERTY(QString totalSize READ totalSize NOTIFY changed)
  // The version of the restart prompt: the selected release's, else the latest stable one.
  Q_PROPERTY(QString readyVersion READ readyVersion NOTIFY changed)

 public:
  explicit UpdateViewModel(QObject* parent = nullptr);
  ~UpdateViewModel() override;

  void classBegin() override {}
  void componentComplete() override;
  void setUpdateCubit(std::shared_ptr<UpdateCubit> cubit);

  QObject* updateCubitObject() const;
  void setUpdateCubitObject(QObject* cubit);

  QString channel() const { return stable_ ? QStringLiteral("stable") : QStringLiteral("dev"); }
  void setChannel(const QString& channel);
  ReleaseListModel* releases() { return &releases_; }
  QString body() const { return body_; }
  QString listState() const { return listState_; }
  QString listMessage() const { return listMessage_; }
  bool refreshing() const { return refreshing_; }
  QString installError() const { return installError_; }
  bool downloading() const { return downloading_; }
  QString selectedVersion() const { return selectedVersion_; }
  double progress() const { return progress_; }
  QString downloadedSize() const { return downloadedSize_; }
  QString totalSize() const { return totalSize_; }
  QString readyVersion() const { return readyVersion_; }

  Q_INVOKABLE void refresh();
  Q_INVOKABLE void install(int row);
  Q_INVOKABLE void restart();

 Q_SIGNALS:
  void changed();
  void updateCubitChanged();

 private:
  void attach(UpdateCubit* cubit);
  void rebuild();

  std::shared_ptr<UpdateCubit> owned_;
  QPointer<UpdateCubit> cubit_;
  QMetaObject::Connection subscription_;
  ReleaseListModel releases_;
  bool stable_ = false;
  QString body_ = QStringLiteral("list");
  QString listState_ = QStringLiteral("message");
  QString listMessage_;
  bool refreshing_ = false;
  QString installError_;
  bool downloading_ = false;
  QString selectedVersion_;
  double progress_ = -1;
  QString downloadedSize_;
  QString totalSize_;
  QString readyVersion_;
};

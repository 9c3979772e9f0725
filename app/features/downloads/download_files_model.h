#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QQmlEngine>

#include "domain/downloads/entities/download_file_entity.h"

// The downloads as list rows, keyed by position: entries are only appended or
// replaced in place, so a change touches its row and a new download inserts one.
class DownloadFilesModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by DownloadFilesCubit")
  Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

 public:
  enum Role {
    HrefRole = Qt::UserRole + 1,
    FileNameRole,
    StatusRole,        // "running", "done", "failed"
    ProgressRole,      // received ÷ total within 0..1; -1 when the total is unknown
    ProgressTextRole,  // "15% • 1.5 KB / 10 KB", or the received size alone
    LocalPathRole,
  };

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void sync(const QList<DownloadFileEntity>& files);

  // The texts of a row, also used by tests.
  static double progressOf(qint64 received, qint64 total);
  static QString progressText(qint64 received, qint64 total);

 Q_SIGNALS:
  void countChanged();

 private:
  QList<DownloadFileEntity> rows_;
};

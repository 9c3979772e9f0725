#pragma once

#include "features/conversation/chat_common_state.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The composer's attachments for the views, one row per local id. A progress
// report changes its row only; new uploads insert rows, removed ones remove them.
class UploadsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by its conversation holder")

 public:
  enum Role {
    LocalIdRole = Qt::UserRole + 1,
    FileNameRole,
    SizeRole,
    IsImageRole,
    IsUploadingRole,
    SentRole,
    TotalRole,
    ProgressRole,  // 0..1 while running with a known total, else -1
    UrlRole,
    PathRole,
    PreviewRole,  // an image's preview source; empty for other files
  };

  explicit UploadsModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Brings the rows to the given list, keyed by local id.
  void sync(const QList<UploadFile>& files);

 private:
  QList<UploadFile> rows_;
};

#pragma once

#include <QAbstractListModel>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "services/logging/app_logger.h"
#include "services/logging/log_entry.h"

class AppLogger;

// The logger's history and every new entry, oldest first; new entries are appended
// as rows and entries that leave the history are removed from the top.
class LogConsoleModel : public QAbstractListModel, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT

 public:
  enum Role { KeyRole = Qt::UserRole + 1, TimeRole, TitleRole, MessageRole, DetailsRole };
  static constexpr int kDetailsLimit = 4000;
  static_assert(kDetailsLimit < AppLogger::kKeptResponseLength, "the kept response text must reach past the cut");

  explicit LogConsoleModel(QObject* parent = nullptr);

  // Takes the container's logger unless one was given; another logger replaces the rows.
  void classBegin() override {}
  void componentComplete() override;
  void setLogger(std::shared_ptr<AppLogger> logger);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 private:
  std::shared_ptr<AppLogger> logger_;
  QList<LogEntryPtr> rows_;
};

#pragma once

#include "core/config/screen_size.h"
#include "domain/korvane/entities/korvane_service_entity.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>

class KorvaneServicesCubit;
class UrlLauncher;

// Card width: 458 in the wide layouts, 170 in the narrow ones.
int serviceCardWidth(bool wide);
// Card height by size class.
int serviceCardHeight(ScreenSize size);
// Columns for the available width: width / (card width + 20), held to 2..12.
int serviceGridColumns(double availableWidth, int cardWidth);
// Whether "Open" may hand the address to the browser: http and https only.
bool isOpenableServiceUrl(const QUrl& url);

// The cards of the catalogue, in order; rows change in place, the tail grows or shrinks.
class ServiceListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { NameRole = Qt::UserRole + 1, DescriptionRole, ServiceUrlRole, IconRole };

  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  void setRows(const QList<KorvaneServiceEntity>& rows);

 private:
  QList<KorvaneServiceEntity> rows_;
};

// The catalogue page: takes a new KorvaneServicesCubit from the container (unless one
// was given), starts loading at once and closes the holder with the page.
class KorvaneServicesViewModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QAbstractListModel* services READ services CONSTANT)
  // Placeholders with the loading effect: every state but loaded.
  Q_PROPERTY(bool skeleton READ skeleton NOTIFY changed)
  Q_PROPERTY(bool error READ error NOTIFY changed)
  // A pull-down refresh runs.
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)

 public:
  explicit KorvaneServicesViewModel(QObject* parent = nullptr);
  ~KorvaneServicesViewModel() override;

  void classBegin() override {}
  void componentComplete() override;
  void setCubit(std::shared_ptr<KorvaneServicesCubit> cubit);
  void setUrlLauncher(std::shared_ptr<UrlLauncher> launcher) { launcher_ = std::move(launcher); }

  ServiceListModel* services() { return &services_; }
  bool skeleton() const { return skeleton_; }
  bool error() const { return error_; }
  bool refreshing() const { return refreshing_; }

  // "Try again".
  Q_INVOKABLE void loadServices();
  // Pulling the grid down: `refreshing` until the load has finished.
  Q_INVOKABLE void refresh();
  // Opens an http(s) service address in the system's browser; false otherwise.
  Q_INVOKABLE bool open(const QString& serviceUrl);

  Q_INVOKABLE int cardWidth(bool wide) const { return serviceCardWidth(wide); }
  Q_INVOKABLE int cardHeight(qreal windowWidth) const { return serviceCardHeight(currentSize(windowWidth)); }
  Q_INVOKABLE int columns(qreal availableWidth, int cardWidth) const {
    return serviceGridColumns(availableWidth, cardWidth);
  }

 Q_SIGNALS:
  void changed();

 private:
  void rebuild();

  std::shared_ptr<KorvaneServicesCubit> cubit_;
  std::shared_ptr<UrlLauncher> launcher_;
  ServiceListModel services_;
  bool skeleton_ = true;
  bool error_ = false;
  bool refreshing_ = false;
  int refreshRun_ = 0;
};

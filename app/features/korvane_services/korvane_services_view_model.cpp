/*
 * Drives the catalogue page: it sizes the card grid, holds the rows and opens service addresses. A
 * cubit's state changes lead to rebuild, which sets the flags and hands either real services or
 * placeholders to the list model. Loading starts as soon as a cubit is set, and a replaced cubit
 * is disconnected and closed.
 */
#include "features/korvane_services/korvane_services_view_model.h"

#include "core/async/spawn.h"
#include "core/dependency_injection/container.h"
#include "core/utils/link_launcher.h"
#include "features/korvane_services/korvane_services_cubit.h"

#include <QPointer>

#include <algorithm>

int serviceCardWidth(bool wide) { return wide ? 458 : 170; }

int serviceCardHeight(ScreenSize size) {
  switch (size) {
    case ScreenSize::sMobile:
      return 260;
    case ScreenSize::mobile:
    case ScreenSize::tablet:
      return 230;
    case ScreenSize::lTablet:
      return 210;
    case ScreenSize::desktop:
    case ScreenSize::laptop:
      return 240;
  }
  return 240;
}

int serviceGridColumns(double availableWidth, int cardWidth) {
  // The 20 is added to each card's width. A width of 1000 with cards of 170 gives 1000 / 190, cut
  // to 5; a width of 0, as before layout, gives 0 and is raised to 2 below.
  const int columns = availableWidth > 0 ? static_cast<int>(availableWidth / (cardWidth + 20)) : 0;
  return std::clamp(columns, 2, 12);
}

bool isOpenableServiceUrl(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  // The host test turns away addresses that have a web scheme but name no server.
  return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// The list is flat, so a valid parent has no children.
int ServiceListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant ServiceListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const KorvaneServiceEntity& row = rows_.at(index.row());
  switch (role) {
    case NameRole:
      return row.name;
    case DescriptionRole:
      return row.description;
    case ServiceUrlRole:
      return row.serviceUrl;
    case IconRole:
      return row.icon;
  }
  return {};
}

QHash<int, QByteArray> ServiceListModel::roleNames() const {
  return {{NameRole, "name"}, {DescriptionRole, "description"}, {ServiceUrlRole, "serviceUrl"}, {IconRole, "icon"}};
}

// Overwrites the shared rows, then adjusts the tail, so the view is not reset. Going from 15
// placeholders to 4 services changes rows 0 to 3 and removes rows 4 to 14.
void ServiceListModel::setRows(const QList<KorvaneServiceEntity>& next) {
  const int common = int(std::min(rows_.size(), next.size()));
  for (int i = 0; i < common; ++i) {
    if (rows_[i] == next[i]) continue;
    rows_[i] = next[i];
    Q_EMIT dataChanged(index(i), index(i));
  }
  if (next.size() > rows_.size()) {
    // Both row numbers are inclusive, hence the - 1, and rows_ may change size only between the
    // begin and end calls.
    beginInsertRows({}, int(rows_.size()), int(next.size() - 1));
    for (qsizetype i = rows_.size(); i < next.size(); ++i) rows_.append(next[i]);
    endInsertRows();
  } else if (rows_.size() > next.size()) {
    beginRemoveRows({}, int(next.size()), int(rows_.size() - 1));
    rows_.resize(next.size());
    endRemoveRows();
  }
}

KorvaneServicesViewModel::KorvaneServicesViewModel(QObject* parent)
    : QObject(parent), launcher_(std::make_shared<DesktopUrlLauncher>()), services_(this) {
  // Fills in the placeholders before there is any cubit.
  rebuild();
}

KorvaneServicesViewModel::~KorvaneServicesViewModel() {
  if (cubit_) cubit_->close();
}

void KorvaneServicesViewModel::componentComplete() {
  if (cubit_) return;
  auto& container = Container::instance();
  if (container.isRegistered<KorvaneServicesCubit>()) setCubit(container.get<KorvaneServicesCubit>());
}

void KorvaneServicesViewModel::setCubit(std::shared_ptr<KorvaneServicesCubit> cubit) {
  if (cubit_) {
    // Others may still hold the old cubit, for example a running refresh, so its signals must be
    // cut off here.
    disconnect(cubit_.get(), nullptr, this, nullptr);
    cubit_->close();
  }
  cubit_ = std::move(cubit);
  if (!cubit_) return;
  connect(cubit_.get(), &CubitBase::stateChanged, this, &KorvaneServicesViewModel::rebuild);
  loadServices();
}

void KorvaneServicesViewModel::loadServices() {
  if (cubit_) spawn(cubit_->loadServices(), "loadServices");
}

void KorvaneServicesViewModel::refresh() {
  if (!cubit_) return;
  // Only the latest refresh may clear the flag: if run 1 ends while run 2 is going, refreshRun_ is
  // 2 and refreshing_ stays true.
  const int run = ++refreshRun_;
  refreshing_ = true;
  Q_EMIT changed();
  QPointer<KorvaneServicesViewModel> self(this);
  auto cubit = cubit_;
  // The lambda takes parameters instead of captures because it is a temporary: parameters are
  // copied into the coroutine and outlast a suspension, captures would not.
  spawn(
      [](QPointer<KorvaneServicesViewModel> self, std::shared_ptr<KorvaneServicesCubit> cubit, int run) -> QCoro::Task<> {
        auto task = cubit->loadServices();
        co_await std::move(task);
        if (self && self->refreshRun_ == run) {
          self->refreshing_ = false;
          Q_EMIT self->changed();
        }
      }(self, cubit, run),
      "refreshServices");
}

bool KorvaneServicesViewModel::open(const QString& serviceUrl) {
  const QUrl url(serviceUrl.trimmed());
  if (!isOpenableServiceUrl(url) || !launcher_) return false;
  return launcher_->launch(url);
}

void KorvaneServicesViewModel::rebuild() {
  const KorvaneServicesState* state = cubit_ ? &cubit_->state() : nullptr;
  const auto* loaded = state ? std::get_if<KorvaneServicesLoaded>(state) : nullptr;
  error_ = state && std::holds_alternative<KorvaneServicesError>(*state);
  skeleton_ = !loaded;
  if (loaded) {
    services_.setRows(loaded->services);
  } else if (!error_) {
    // Used with no cubit and for the initial and loading states. An error leaves the rows alone,
    // which after a failed load are the placeholders set while loading.
    services_.setRows(QList<KorvaneServiceEntity>(15, KorvaneServiceEntity::fake()));
  }
  Q_EMIT changed();
}

/*
 * Turns the update state into the ready-made values the screen binds to, and passes the screen's
 * actions on to the cubit. Each state change, channel switch or newly attached cubit leads to
 * rebuild, which derives all values from the current state and announces them with one signal. The
 * release list is the exception: it is updated row by row through setRows, so views get precise
 * changes instead of a reset.
 */
#include "features/update/update_view_model.h"

#include <QHash>

#include "core/async/spawn.h"
#include "core/dependency_injection/container.h"
#include "core/utils/utils.h"
#include "features/update/update_cubit.h"

// The list is flat: a valid parent is a row, and rows have no children.
int ReleaseListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

QVariant ReleaseListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const Row& row = rows_.at(index.row());
  switch (role) {
    case VersionRole: return row.entry.version;
    case ShortVersionRole: return row.entry.shortVersion;
    // The short version is shown only when it adds something to the full one.
    case ShowsShortVersionRole: return !row.entry.shortVersion.isEmpty() && row.entry.shortVersion != row.entry.version;
    case IsLatestRole: return row.isLatest;
    default: return {};
  }
}

QHash<int, QByteArray> ReleaseListModel::roleNames() const {
  return {{VersionRole, "version"},
          {ShortVersionRole, "shortVersion"},
          {ShowsShortVersionRole, "showsShortVersion"},
          {IsLatestRole, "isLatest"}};
}

// Before step i, rows 0 to i-1 already match the new list. From A, B, C to D, A, C: D is inserted
// (D, A, B, C), A is in place, C moves up (D, A, C, B), and the surplus B is removed at the end.
// Keys must be unique within a list for this matching to work.
void ReleaseListModel::setRows(QList<Row> next) {
  for (qsizetype i = 0; i < next.size(); ++i) {
    qsizetype found = -1;
    for (qsizetype j = i; j < rows_.size(); ++j) {
      if (rows_.at(j).key == next.at(i).key) {
        found = j;
        break;
      }
    }
    if (found < 0) {
      beginInsertRows({}, int(i), int(i));
      rows_.insert(i, next.at(i));
      endInsertRows();
      continue;
    }
    if (found != i) {
      // The search starts at i, so a row can only move up, and i is the place it lands on.
      beginMoveRows({}, int(found), int(found), {}, int(i));
      rows_.move(found, i);
      endMoveRows();
    }
    // The key can be the same while the content differs, for example when a release stops being
    // the latest.
    if (!(rows_.at(i) == next.at(i))) {
      rows_[i] = next.at(i);
      Q_EMIT dataChanged(index(int(i)), index(int(i)));
    }
  }
  if (rows_.size() > next.size()) {
    beginRemoveRows({}, int(next.size()), int(rows_.size() - 1));
    rows_.resize(next.size());
    endRemoveRows();
  }
}

UpdateViewModel::UpdateViewModel(QObject* parent) : QObject(parent), releases_(this) {}

UpdateViewModel::~UpdateViewModel() = default;

void UpdateViewModel::componentComplete() {
  // QML calls this after the initial properties are set, so a cubit given there takes precedence
  // over the container's.
  if (cubit_) return;
  auto& container = Container::instance();
  if (container.isRegistered<UpdateCubit>()) setUpdateCubit(container.get<UpdateCubit>());
}

void UpdateViewModel::setUpdateCubit(std::shared_ptr<UpdateCubit> cubit) {
  // This pointer keeps the cubit alive, while cubit_ only observes it.
  owned_ = cubit;
  attach(cubit.get());
}

QObject* UpdateViewModel::updateCubitObject() const { return cubit_.data(); }

void UpdateViewModel::setUpdateCubitObject(QObject* cubit) {
  // An object of another type becomes null here and so detaches the current cubit.
  auto* update = qobject_cast<UpdateCubit*>(cubit);
  if (update == cubit_) return;
  // A cubit set as a plain object is not owned; cubit_ turns null by itself when that object is
  // destroyed.
  owned_.reset();
  attach(update);
}

void UpdateViewModel::attach(UpdateCubit* cubit) {
  if (cubit_ != cubit) {
    // Dropped first, so that the previous cubit can no longer trigger a rebuild.
    disconnect(subscription_);
    cubit_ = cubit;
    if (cubit_) subscription_ = connect(cubit_, &CubitBase::stateChanged, this, &UpdateViewModel::rebuild);
    Q_EMIT updateCubitChanged();
  }
  rebuild();
}

void UpdateViewModel::setChannel(const QString& channel) {
  // Anything but the two channels is ignored.
  if (channel != QLatin1String("dev") && channel != QLatin1String("stable")) return;
  const bool stable = channel == QLatin1String("stable");
  if (stable == stable_) return;
  stable_ = stable;
  rebuild();
}

void UpdateViewModel::rebuild() {
  // Without a cubit the default state is used, which gives the "list" body with an empty message.
  const UpdateState state = cubit_ ? cubit_->state() : UpdateState{};
  const bool hasIndex = state.versionConfigEntity.has_value();
  const QList<VersionEntryEntity> stableList = hasIndex ? state.versionConfigEntity->versions.stable : QList<VersionEntryEntity>{};
  const QList<VersionEntryEntity> devList = hasIndex ? state.versionConfigEntity->versions.dev : QList<VersionEntryEntity>{};
  const QList<VersionEntryEntity>& shown = stable_ ? stableList : devList;
  const bool anyReleases = !stableList.isEmpty() || !devList.isEmpty();
  const bool loading = state.status == UpdateStatus::loading;

  switch (state.operationStatus) {
    case UpdateOperationStatus::downloading:
    case UpdateOperationStatus::installing:
      body_ = QStringLiteral("progress");
      break;
    case UpdateOperationStatus::readyToRestart:
      body_ = QStringLiteral("restart");
      break;
    case UpdateOperationStatus::idle:
    // A failed installation returns to the list, where installError_ explains it.
    case UpdateOperationStatus::failure:
      body_ = QStringLiteral("list");
      break;
  }

  listMessage_.clear();
  if (loading && !anyReleases) {
    listState_ = QStringLiteral("spinner");
  } else if (anyReleases && !shown.isEmpty()) {
    // If only the other channel has releases, this fails and the message state follows with an
    // empty text.
    listState_ = QStringLiteral("releases");
  } else {
    listState_ = QStringLiteral("message");
    if (!anyReleases) listMessage_ = state.errorMessage.value_or(QString());
  }
  refreshing_ = loading && anyReleases;

  // The newest release of the chosen channel, by its two version texts.
  QStringList markers;
  if (hasIndex) {
    const ReleaseChannelEntity& latest =
        stable_ ? state.versionConfigEntity->latest.stable : state.versionConfigEntity->latest.dev;
    if (!latest.version.isEmpty()) markers.append(latest.version);
    if (!latest.shortVersion.isEmpty()) markers.append(latest.shortVersion);
  }
  // Used only when the index names no latest release for the channel.
  if (markers.isEmpty() && !state.actualVersion.isEmpty()) markers.append(state.actualVersion);

  QList<ReleaseListModel::Row> rows;
  QHash<QString, int> seen;
  for (const VersionEntryEntity& entry : shown) {
    // The separator keeps "1" with "23" apart from "12" with "3". Repeated releases get "#0", "#1"
    // and so on, which gives setRows its unique keys.
    const QString base = entry.version + QChar(0x1f) + entry.shortVersion;
    const int occurrence = seen[base]++;
    rows.append({base + QLatin1Char('#') + QString::number(occurrence), entry,
                 markers.contains(entry.version) || markers.contains(entry.shortVersion)});
  }
  releases_.setRows(std::move(rows));

  // An error left in the state from earlier is hidden unless the operation is in failure now.
  installError_ = state.operationStatus == UpdateOperationStatus::failure && state.updateError ? *state.updateError
                                                                                               : QString();
  downloading_ = state.operationStatus == UpdateOperationStatus::downloading;
  selectedVersion_ = state.selectedVersion ? state.selectedVersion->version : QString();
  // 50 of 200 bytes give 0.25; a total of 0 gives -1 and avoids the division.
  progress_ = state.totalBytes > 0 ? double(state.downloadedBytes) / double(state.totalBytes) : -1.0;
  downloadedSize_ = formatFileSize(state.downloadedBytes);
  totalSize_ = state.totalBytes < 1 ? QString() : formatFileSize(state.totalBytes);
  readyVersion_ = !selectedVersion_.isEmpty() ? selectedVersion_ : state.actualVersion;
  Q_EMIT changed();
}

void UpdateViewModel::refresh() {
  if (cubit_) cubit_->startCheckUpdateNeed();
}

void UpdateViewModel::install(int row) {
  // The row refers to the channel shown now, so it is checked against the current list before use.
  if (!cubit_ || row < 0 || row >= releases_.rows().size()) return;
  spawn(cubit_->installVersion(releases_.rows().at(row).entry), "Update: install");
}

void UpdateViewModel::restart() {
  if (cubit_) cubit_->restartApplication();
}

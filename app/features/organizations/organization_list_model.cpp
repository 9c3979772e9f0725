/*
 * Presents the organizations to QML as list rows and carries out the user's switch, removal and
 * addition of one. Rows are never edited in place: a change in the organizations or in the
 * followed connections runs sync, which builds the full list anew and hands it to applyRows for
 * comparison by id. The actions run as spawned coroutines on the cubit and report completion by a
 * signal, while the rows themselves change only through sync.
 */
#include "features/organizations/organization_list_model.h"

#include "core/async/spawn.h"
#include "features/emoji/emoji_keyboard_cubit.h"
#include "features/organizations/organizations_cubit.h"
#include "features/real_time/real_time_cubit.h"

#include <QPointer>

OrganizationListModel::OrganizationListModel(OrganizationsCubit* cubit, EmojiKeyboardCubit* emojiKeyboard,
                                             QObject* parent)
    : KeyedListModel(parent), cubit_(cubit), emojiKeyboard_(emojiKeyboard) {
  if (cubit_) connect(cubit_, &CubitBase::stateChanged, this, &OrganizationListModel::sync);
  // Fills the rows from the state already there, as stateChanged reports later changes only.
  sync();
}

void OrganizationListModel::followConnections(RealTimeCubit* realTime) {
  // Cuts every connection from the old source to this model; the one to the organizations cubit is
  // a different sender and stays. Passing null stops following, and the sync below then clears the
  // connection states.
  if (realTime_) disconnect(realTime_, nullptr, this, nullptr);
  realTime_ = realTime;
  if (realTime_) connect(realTime_, &CubitBase::stateChanged, this, &OrganizationListModel::sync);
  sync();
}

// The order of the checks is the priority. A report that is connecting but carries an error gives
// "failed", not "connecting", and a sign-out outranks both unreachability and errors. An empty
// string means there is nothing to tell, as with an active connection or no report.
QString OrganizationListModel::connectionState(const std::optional<ConnectionEntity>& report) {
  if (!report || report->status == ConnectionStatus::active) return {};
  if (report->signedOut) return QStringLiteral("signedOut");
  if (report->unreachable) {
    // Only a missing network waits for the network; the server's refusal or silence is told as such.
    switch (report->noAnswer) {
      case NoAnswerReason::refused: return QStringLiteral("refused");
      case NoAnswerReason::silent: return QStringLiteral("noAnswer");
      case NoAnswerReason::noNetwork:
      case NoAnswerReason::none: return QStringLiteral("offline");
    }
  }
  if (!report->error.isEmpty()) return QStringLiteral("failed");
  if (report->status == ConnectionStatus::connecting) return QStringLiteral("connecting");
  return {};
}

int OrganizationListModel::rowCount(const QModelIndex& parent) const {
  // The list is flat, so a valid parent, which would be a row, has no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant OrganizationListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const Row& row = rows_[index.row()];
  switch (role) {
    case IdRole: return row.id;
    case NameRole: return row.name;
    case ImageUrlRole: return row.imageUrl;
    case UnreadCountRole: return row.unreadCount;
    case IsSelectedRole: return row.isSelected;
    case ConnectionStateRole: return row.connectionState;
    case ConnectionErrorRole: return row.connectionError;
    default: return {};
  }
}

QHash<int, QByteArray> OrganizationListModel::roleNames() const {
  // QML delegates bind to these strings, so renaming one means changing the delegates with it.
  return {{IdRole, "organizationId"},
          {NameRole, "name"},
          {ImageUrlRole, "imageUrl"},
          {UnreadCountRole, "unreadCount"},
          {IsSelectedRole, "isSelected"},
          {ConnectionStateRole, "connectionState"},
          {ConnectionErrorRole, "connectionError"}};
}

void OrganizationListModel::sync() {
  // Without a cubit this stays empty, which clears the rows.
  QList<Row> next;
  if (cubit_) {
    const auto& state = cubit_->state();
    for (const auto& organization : state.organizations) {
      // Without an icon the tile shows initials: the base URL alone is the server's page, not an image.
      const QString imageUrl = organization.icon.trimmed().isEmpty() ? QString() : organization.imageUrl();
      // Remains empty for an organization without a report, which connectionState turns into an
      // empty text.
      std::optional<ConnectionEntity> report;
      if (realTime_) {
        const auto& reports = realTime_->state().connections;
        if (const auto it = reports.constFind(organization.id); it != reports.cend()) report = *it;
      }
      const QString connection = connectionState(report);
      // The error text is passed on only in the "failed" state; the other states are told by their
      // name alone.
      next.append(Row{organization.id, organization.name, imageUrl,
                      static_cast<int>(organization.unreadMessages.size()),
                      state.selectedOrganizationId == organization.id, connection,
                      connection == QLatin1String("failed") ? report->error : QString()});
    }
  }
  // Keying by id lets a row be recognised when its name, count or position changes.
  if (applyRows(rows_, next, [](const Row& r) { return r.id; })) Q_EMIT countChanged();
}

// Returns a copy, so select can keep using it across a suspension even if the cubit's state is
// replaced meanwhile.
std::optional<OrganizationEntity> OrganizationListModel::find(qint64 id) const {
  if (!cubit_) return std::nullopt;
  for (const auto& organization : cubit_->state().organizations) {
    if (organization.id == id) return organization;
  }
  return std::nullopt;
}

void OrganizationListModel::select(qint64 id) {
  auto organization = find(id);
  if (!organization || !cubit_) return;
  QPointer<OrganizationListModel> self(this);
  // The lambda captures nothing and takes all it needs as parameters: those are copied into the
  // coroutine's frame, while captures would vanish with the lambda when select returns.
  auto run = [](QPointer<OrganizationListModel> self, QPointer<OrganizationsCubit> cubit,
                QPointer<EmojiKeyboardCubit> emojiKeyboard, OrganizationEntity organization) -> QCoro::Task<> {
    auto task = cubit->selectOrganization(organization);
    // If the switch throws, the lines after it do not run, so neither the emoji are loaded nor the
    // signal sent.
    co_await std::move(task);
    // Started only after the switch, and spawned on its own so that the signal below need not wait
    // for the emoji. Both pointers are checked because their objects may have been destroyed
    // during the wait.
    if (emojiKeyboard) spawn(emojiKeyboard->getEmojiForOrganization(), "organizations: emoji after a switch");
    if (self) Q_EMIT self->organizationSwitched(organization.id);
  };
  spawn(run(self, cubit_, emojiKeyboard_, std::move(*organization)), "organizations: select");
}

void OrganizationListModel::remove(qint64 id) {
  if (!cubit_) return;
  auto run = [](QPointer<OrganizationListModel> self, QPointer<OrganizationsCubit> cubit, qint64 id) -> QCoro::Task<> {
    auto task = cubit->removeOrganization(id);
    co_await std::move(task);
    // Sent after the removal has finished, and only if the model still exists.
    if (self) Q_EMIT self->organizationRemoved(id);
  };
  spawn(run(this, cubit_, id), "organizations: remove");
}

void OrganizationListModel::add(const QString& url) {
  // Blank input is ignored; the trimming serves this check alone.
  if (!cubit_ || url.trimmed().isEmpty()) return;
  // The URL is taken by value, since the caller's reference may be gone before the coroutine
  // resumes and emits it.
  auto run = [](QPointer<OrganizationListModel> self, QPointer<OrganizationsCubit> cubit, QString url) -> QCoro::Task<> {
    auto task = cubit->addOrganization(url);
    co_await std::move(task);
    if (self) Q_EMIT self->organizationAdded(url);
  };
  spawn(run(this, cubit_, url), "organizations: add");
}

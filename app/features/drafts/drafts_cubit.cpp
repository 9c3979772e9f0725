#include "features/drafts/drafts_cubit.h"

#include "core/async/spawn.h"
#include "core/config/app_constants.h"
#include "domain/drafts/usecases/drafts_use_cases.h"

#include <QDebug>
#include <QPointer>
#include <QSet>
#include <QVariantList>

namespace {

QSet<qint64> idSet(const QList<qint64>& ids) { return QSet<qint64>(ids.begin(), ids.end()); }

bool directTo(const DraftEntity& draft, const QList<qint64>& userIds, std::optional<qint64> selfId) {
  if (draft.type != DraftType::private_) return false;
  const QSet<qint64> to = idSet(draft.to);
  QSet<qint64> wanted = idSet(userIds);
  if (to == wanted) return true;
  if (!selfId) return false;
  wanted.insert(*selfId);
  return to == wanted;
}

}  // namespace

DraftsCubit::DraftsCubit(std::shared_ptr<CreateDraftsUseCase> createDrafts, std::shared_ptr<GetDraftsUseCase> getDrafts,
                         std::shared_ptr<DeleteDraftUseCase> deleteDraft, std::shared_ptr<EditDraftUseCase> editDraft,
                         QObject* parent)
    : Cubit<DraftsState>(DraftsState{}, parent),
      createDrafts_(std::move(createDrafts)),
      getDrafts_(std::move(getDrafts)),
      deleteDraft_(std::move(deleteDraft)),
      editDraft_(std::move(editDraft)),
      model_(this) {
  connect(this, &CubitBase::stateChanged, this, [this] { model_.sync(state().drafts, state().pendingDraftId); });
}

bool DraftsCubit::isCurrent(std::optional<qint64> organizationId) {
  return !organizationId || organizationId == AppConstants::selectedOrganizationId;
}

bool DraftsCubit::listIsCurrent() const { return state().organizationId == AppConstants::selectedOrganizationId; }

void DraftsCubit::setPending(std::optional<qint64> draftId) {
  DraftsState::Changes c;
  c.pendingDraftId = draftId;
  emitState(state().copyWith(c));
}

QCoro::Task<> DraftsCubit::getDrafts() {
  QPointer<DraftsCubit> self(this);
  const auto organization = AppConstants::selectedOrganizationId;
  const quint64 load = ++loads_;
  auto useCase = getDrafts_;
  try {
    auto task = useCase->call();
    auto response = co_await std::move(task);
    // A newer load, or an answer of the organization the user has left.
    if (!self || load != self->loads_ || organization != AppConstants::selectedOrganizationId) co_return;
    DraftsState::Changes c;
    c.drafts = std::move(response.drafts);
    c.organizationId = organization;
    self->emitState(self->state().copyWith(c));
  } catch (const std::exception& e) {
    qDebug() << "drafts: loading failed:" << e.what();
  }
}

void DraftsCubit::loadEarly() {
  const auto organization = AppConstants::selectedOrganizationId;
  if (early_.isRunningFor(organization) || early_.isKeptFor(shellStart | homeStart, organization)) return;
  early_.begin(organization, shellStart | homeStart, getDrafts());
}

QCoro::Task<> DraftsCubit::getDraftsAtStart(StartReader reader) {
  if (early_.isKeptFor(reader, AppConstants::selectedOrganizationId)) {
    auto kept = early_.take(reader);
    co_await std::move(kept);
    co_return;
  }
  auto load = getDrafts();
  co_await std::move(load);
}

bool DraftsCubit::sameTarget(const DraftEntity& existing, const DraftEntity& draft, std::optional<qint64> selfId) {
  if (existing.type != draft.type) return false;
  if (draft.type == DraftType::private_) return directTo(existing, draft.to, selfId);
  return !draft.to.isEmpty() && DraftEntityMatcher::matchesChannel(existing, draft.to.first(), draft.topic);
}

QCoro::Task<> DraftsCubit::saveDraft(CreateDraftsRequestEntity request, std::optional<qint64> organizationId,
                                     std::optional<qint64> selfId) {
  if (request.drafts.isEmpty() || !isCurrent(organizationId)) co_return;
  const DraftEntity draft = request.drafts.first();
  if (listIsCurrent()) {
    for (const DraftEntity& existing : state().drafts) {
      if (sameTarget(existing, draft, selfId)) co_return;
    }
  }
  QPointer<DraftsCubit> self(this);
  const auto organization = AppConstants::selectedOrganizationId;
  auto useCase = createDrafts_;
  try {
    CreateDraftsRequestEntity one{{draft}};
    auto task = useCase->call(std::move(one));
    co_await std::move(task);
    // Saved as the user left for another organization: that one's list loads on its own.
    if (!self || organization != AppConstants::selectedOrganizationId) co_return;
    auto reload = self->getDrafts();
    co_await std::move(reload);
  } catch (const std::exception& e) {
    qDebug() << "drafts: saving failed:" << e.what();
  }
}

QCoro::Task<> DraftsCubit::editDraft(qint64 draftId, QString content, std::optional<qint64> organizationId) {
  if (!isCurrent(organizationId) || !listIsCurrent()) co_return;
  std::optional<DraftEntity> found;
  for (const DraftEntity& draft : state().drafts) {
    if (draft.id == draftId) {
      found = draft;
      break;
    }
  }
  if (!found || found->content == content) co_return;
  if (content.isEmpty()) {
    auto deleting = deleteDraft(draftId);
    co_await std::move(deleting);
    co_return;
  }
  QPointer<DraftsCubit> self(this);
  const auto organization = AppConstants::selectedOrganizationId;
  setPending(draftId);
  auto useCase = editDraft_;
  try {
    EditDraftRequestEntity request{draftId, found->copyWith({.content = content})};
    auto task = useCase->call(std::move(request));
    co_await std::move(task);
    if (self && organization == AppConstants::selectedOrganizationId) {
      auto reload = self->getDrafts();
      co_await std::move(reload);
    }
  } catch (const std::exception& e) {
    qDebug() << "drafts: editing failed:" << e.what();
  }
  if (self) self->setPending(std::nullopt);
}

QCoro::Task<> DraftsCubit::deleteDraft(qint64 draftId) {
  QPointer<DraftsCubit> self(this);
  const auto organization = AppConstants::selectedOrganizationId;
  setPending(draftId);
  auto useCase = deleteDraft_;
  try {
    auto task = useCase->call(draftId);
    co_await std::move(task);
    if (self && self->state().organizationId == organization) {
      QList<DraftEntity> drafts = self->state().drafts;
      drafts.removeIf([draftId](const DraftEntity& d) { return d.id == draftId; });
      DraftsState::Changes c;
      c.drafts = std::move(drafts);
      self->emitState(self->state().copyWith(c));
    }
  } catch (const std::exception& e) {
    qDebug() << "drafts: deleting failed:" << e.what();
  }
  if (self) self->setPending(std::nullopt);
}

std::optional<DraftEntity> DraftsCubit::getDraftForChat(std::optional<QList<qint64>> userIds,
                                                        std::optional<qint64> channelId,
                                                        std::optional<QString> topicName,
                                                        std::optional<qint64> selfId) const {
  if (!listIsCurrent()) return std::nullopt;
  for (const DraftEntity& draft : state().drafts) {
    if (userIds) {
      if (directTo(draft, *userIds, selfId)) return draft;
    } else if (channelId) {
      if (draft.type == DraftType::stream && DraftEntityMatcher::matchesChannel(draft, *channelId, topicName)) {
        return draft;
      }
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

void DraftsCubit::load() { spawn(getDrafts(), "DraftsCubit::getDrafts"); }
void DraftsCubit::edit(qint64 draftId, const QString& content) {
  spawn(editDraft(draftId, content), "DraftsCubit::editDraft");
}
void DraftsCubit::remove(qint64 draftId) { spawn(deleteDraft(draftId), "DraftsCubit::deleteDraft"); }

QString DraftsCubit::contentOf(qint64 draftId) const {
  for (const DraftEntity& draft : state().drafts) {
    if (draft.id == draftId) return draft.content;
  }
  return {};
}

QVariantMap DraftsCubit::targetOf(qint64 draftId) const {
  for (const DraftEntity& draft : state().drafts) {
    if (draft.id != draftId) continue;
    QVariantList to;
    for (qint64 id : draft.to) to.append(id);
    return {{QStringLiteral("isStream"), draft.type == DraftType::stream},
            {QStringLiteral("to"), to},
            {QStringLiteral("topic"), draft.topic}};
  }
  return {};
}

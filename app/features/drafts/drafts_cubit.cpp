/*
 * Keeps the drafts of the selected organization in step with the server and answers which draft
 * belongs to a conversation. Saves, edits and discards first take a turn for their conversation,
 * so that two of them do not create or change the same draft at once. Each then calls its use case
 * and either reloads the list or adjusts it locally, and the new state is passed to the list
 * model. Since the user may switch organization or the cubit may be destroyed during a wait, both
 * are checked again after waiting, before results are used. Failures are logged and leave the list
 * as it was.
 */
#include "features/drafts/drafts_cubit.h"

#include "core/async/signal_wait.h"
#include "core/async/spawn.h"
#include "core/config/app_constants.h"
#include "domain/drafts/usecases/drafts_use_cases.h"

#include <QDebug>
#include <QPointer>
#include <QSet>
#include <QVariantList>

#include <algorithm>

namespace {

// Comparing recipients as sets makes their order and repetitions irrelevant.
QSet<qint64> idSet(const QList<qint64>& ids) { return QSet<qint64>(ids.begin(), ids.end()); }

// The draft's recipients may include the own user where the caller's do not. With own id 7, a
// draft to {5, 7} matches a request for {5}: the first comparison fails, then 7 is added and the
// second succeeds.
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

// No organization given means "whichever is selected", so it passes.
bool DraftsCubit::isCurrent(std::optional<qint64> organizationId) {
  return !organizationId || organizationId == AppConstants::selectedOrganizationId;
}

// After a switch the state still holds the previous organization's drafts until a load completes;
// this keeps those from being used for the new one.
bool DraftsCubit::listIsCurrent() const { return state().organizationId == AppConstants::selectedOrganizationId; }

// Marks the draft with a request under way; nullopt takes the mark away.
void DraftsCubit::setPending(std::optional<qint64> draftId) {
  DraftsState::Changes c;
  c.pendingDraftId = draftId;
  emitState(state().copyWith(c));
}

// Replaces the whole list. A failed load keeps the old one and does not throw to the caller, so
// callers can await it without a handler.
QCoro::Task<> DraftsCubit::getDrafts() {
  QPointer<DraftsCubit> self(this);
  const auto organization = AppConstants::selectedOrganizationId;
  // Each load takes a number. If load 1 is slow and load 2 starts meanwhile, loads_ is 2 when
  // answer 1 arrives, and that older answer is dropped.
  const quint64 load = ++loads_;
  auto useCase = getDrafts_;
  try {
    auto task = useCase->call();
    auto response = co_await std::move(task);
    // A newer load, or an answer of the organization the user has left.
    if (!self || load != self->loads_ || organization != AppConstants::selectedOrganizationId) co_return;
    // The drafts and their organization go out in one state, so listIsCurrent does not judge one
    // list by another's organization.
    DraftsState::Changes c;
    c.drafts = std::move(response.drafts);
    c.organizationId = organization;
    self->emitState(self->state().copyWith(c));
  } catch (const std::exception& e) {
    qDebug() << "drafts: loading failed:" << e.what();
  }
}

// Starts one load on behalf of both start readers, unless one is already running or kept for the
// selected organization.
void DraftsCubit::loadEarly() {
  const auto organization = AppConstants::selectedOrganizationId;
  if (early_.isRunningFor(organization) || early_.isKeptFor(shellStart | homeStart, organization)) return;
  early_.begin(organization, shellStart | homeStart, getDrafts());
}

// Uses the early load if one is kept for this reader and the selected organization; otherwise
// loads anew.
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
  // The emptiness test must come first, since first() on an empty list is invalid. A channel draft
  // without a channel therefore matches nothing.
  return !draft.to.isEmpty() && DraftEntityMatcher::matchesChannel(existing, draft.to.first(), draft.topic);
}

// Holds a conversation's key in busy_ for the lifetime of a local variable. Inside a coroutine
// this spans the waits and ends on every way out, exceptions included. It cannot be copied,
// because a copy's destructor would free the key early.
class DraftsCubit::Turn {
 public:
  Turn(DraftsCubit* cubit, QString key) : cubit_(cubit), key_(std::move(key)) {
    if (cubit_) cubit_->busy_.insert(key_);
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
  ~Turn() {
    // The cubit may be destroyed while a coroutine still holds its turn.
    if (!cubit_) return;
    // Removed before the signal: a waiter that ran during it would otherwise still find the key
    // and wait again.
    cubit_->busy_.remove(key_);
    Q_EMIT cubit_->targetFreed();
  }

 private:
  QPointer<DraftsCubit> cubit_;
  QString key_;
};

// Builds the text that identifies a conversation for turns. With organization 3 and own id 7,
// recipients [9, 7, 5, 9] give "3:dm:5:9"; channel 12 with topic "news" gives "3:channel:12:news".
// A missing organization or channel is written as -1.
QString DraftsCubit::targetKey(std::optional<qint64> organizationId, const DraftEntity& draft,
                               std::optional<qint64> selfId) {
  QString key = QString::number(organizationId.value_or(-1));
  if (draft.type == DraftType::private_) {
    // The same set of users, with or without the own user, is the same conversation.
    QList<qint64> ids = draft.to;
    // A conversation with oneself alone becomes an empty list and the key ends at ":dm".
    if (selfId) ids.removeAll(*selfId);
    // Sorting has to precede unique, which drops equal neighbours only.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    key += QStringLiteral(":dm");
    for (qint64 id : ids) key += QLatin1Char(':') + QString::number(id);
    return key;
  }
  return key + QStringLiteral(":channel:") + QString::number(draft.to.isEmpty() ? -1 : draft.to.first()) +
         QLatin1Char(':') + draft.topic;
}

// Returns at once when the key is free. It also returns when the cubit is gone, so callers check
// their own pointer before going on.
QCoro::Task<> DraftsCubit::waitForTurn(QString key) {
  QPointer<DraftsCubit> self(this);
  // targetFreed carries no key, so the release of another conversation wakes this one as well; the
  // loop looks again before giving way.
  while (self && self->busy_.contains(key)) {
    auto freed = awaitSignal(self.data(), &DraftsCubit::targetFreed);
    co_await std::move(freed);
  }
}

// Adds a just created draft that the reload did not bring, because it failed or was overtaken by a
// newer load. Without it, the next save of this conversation would find no draft and create a
// second one.
void DraftsCubit::keepListed(qint64 id, DraftEntity draft, std::optional<qint64> organizationId) {
  if (state().organizationId != organizationId) return;
  for (const DraftEntity& listed : state().drafts) {
    if (listed.id == id) return;
  }
  draft.id = id;
  QList<DraftEntity> drafts = state().drafts;
  drafts.append(std::move(draft));
  DraftsState::Changes c;
  c.drafts = std::move(drafts);
  emitState(state().copyWith(c));
}

// Returns a copy, which stays usable after a later state replaces the list.
std::optional<DraftEntity> DraftsCubit::listed(qint64 draftId) const {
  for (const DraftEntity& draft : state().drafts) {
    if (draft.id == draftId) return draft;
  }
  return std::nullopt;
}

// Both callers hold the conversation's turn while this runs, through the reload, so a waiting save
// sees the created draft.
QCoro::Task<> DraftsCubit::create(DraftEntity draft, std::optional<qint64> organization) {
  QPointer<DraftsCubit> self(this);
  auto useCase = createDrafts_;
  bool reread = false;
  try {
    CreateDraftsRequestEntity one{{draft}};
    auto task = useCase->call(std::move(one));
    const CreateDraftsResponseEntity created = co_await std::move(task);
    // Saved as the user left for another organization: that one's list loads on its own.
    if (!self || organization != AppConstants::selectedOrganizationId) co_return;
    auto reload = self->getDrafts();
    co_await std::move(reload);
    if (self && !created.ids.isEmpty()) self->keepListed(created.ids.first(), draft, organization);
  } catch (const std::exception& e) {
    qDebug() << "drafts: saving failed:" << e.what();
    // The server may have stored it all the same (its answer lost): the list says.
    reread = true;
  }
  if (reread && self && organization == AppConstants::selectedOrganizationId) {
    auto reload = self->getDrafts();
    co_await std::move(reload);
  }
}

// Saves the first draft of the request. If the conversation already has one, a save that did not
// wait changes nothing; one that waited passes its newer text on to it.
QCoro::Task<> DraftsCubit::saveDraft(CreateDraftsRequestEntity request, std::optional<qint64> organizationId,
                                     std::optional<qint64> selfId) {
  if (request.drafts.isEmpty() || !isCurrent(organizationId)) co_return;
  const DraftEntity draft = request.drafts.first();
  QPointer<DraftsCubit> self(this);
  const auto organization = AppConstants::selectedOrganizationId;
  const QString key = targetKey(organization, draft, selfId);
  // Another save of this conversation is under way: it may be creating its draft.
  const bool waited = busy_.contains(key);
  if (waited) {
    auto turn = waitForTurn(key);
    co_await std::move(turn);
    if (!self || organization != AppConstants::selectedOrganizationId) co_return;
  }
  // No suspension lies between finding the key free without a wait and taking it here, so another
  // call cannot step in.
  const Turn turn(self.data(), key);
  if (self->listIsCurrent()) {
    for (const DraftEntity& existing : self->state().drafts) {
      if (!sameTarget(existing, draft, selfId)) continue;
      // The draft the save before this one created: this text is the newer one.
      if (waited && existing.id) {
        // With false, an empty text leaves the existing draft instead of deleting it. `existing`
        // points into a list that this call may replace, so it is not read after the wait.
        auto editing = self->change(*existing.id, draft.content, organization, false);
        co_await std::move(editing);
      }
      co_return;
    }
  }
  auto creating = self->create(draft, organization);
  co_await std::move(creating);
}

// Changes the text of a listed draft; an unknown id or unchanged text ends it before a turn is
// taken.
QCoro::Task<> DraftsCubit::editDraft(qint64 draftId, QString content, std::optional<qint64> organizationId,
                                     std::optional<qint64> selfId) {
  if (!isCurrent(organizationId) || !listIsCurrent()) co_return;
  // A copy taken before waiting. It still supplies the recipients and topic if the draft has been
  // deleted meanwhile.
  const std::optional<DraftEntity> found = listed(draftId);
  if (!found || found->content == content) co_return;
  QPointer<DraftsCubit> self(this);
  const auto organization = AppConstants::selectedOrganizationId;
  const QString key = targetKey(organization, *found, selfId);
  const bool waited = busy_.contains(key);
  if (waited) {
    auto turn = waitForTurn(key);
    co_await std::move(turn);
    if (!self || organization != AppConstants::selectedOrganizationId) co_return;
  }
  const Turn turn(self.data(), key);
  // Deleted while this edit waited (its text was sent): what was typed since is a new draft.
  if (waited && !self->listed(draftId)) {
    if (!content.isEmpty()) {
      DraftEntity fresh = found->copyWith({.content = content});
      // The copied id names the deleted draft; it and the timestamp are cleared so that the
      // request describes a new one.
      fresh.id.reset();
      fresh.timestamp.reset();
      auto creating = self->create(std::move(fresh), organization);
      co_await std::move(creating);
    }
    co_return;
  }
  // With true, clearing the text deletes the draft.
  auto changing = self->change(draftId, std::move(content), organization, true);
  co_await std::move(changing);
}

// Expects the caller to hold the conversation's turn. The draft is looked up again here, because
// during the caller's wait it may have vanished or already received this text.
QCoro::Task<> DraftsCubit::change(qint64 draftId, QString content, std::optional<qint64> organization,
                                  bool deleteWhenEmpty) {
  const std::optional<DraftEntity> found = listed(draftId);
  if (!found || found->content == content) co_return;
  if (content.isEmpty()) {
    if (!deleteWhenEmpty) co_return;
    auto deleting = deleteDraft(draftId);
    co_await std::move(deleting);
    co_return;
  }
  QPointer<DraftsCubit> self(this);
  setPending(draftId);
  auto useCase = editDraft_;
  try {
    // The request carries the complete draft with just its content replaced, so recipients and
    // topic are sent unchanged.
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
  // Reached after success and after a caught failure, so the draft does not stay marked.
  if (self) self->setPending(std::nullopt);
}

// Deletes the draft of one conversation, given by users or by channel and topic; when both are
// given, the users decide.
QCoro::Task<> DraftsCubit::discardDraft(std::optional<QList<qint64>> userIds, std::optional<qint64> channelId,
                                        std::optional<QString> topicName, std::optional<qint64> selfId,
                                        std::optional<qint64> organizationId) {
  if (!isCurrent(organizationId) || (!userIds && !channelId)) co_return;
  QPointer<DraftsCubit> self(this);
  const auto organization = AppConstants::selectedOrganizationId;
  // Built just to compute the same key that saves and edits of this conversation use.
  DraftEntity target;
  target.type = userIds ? DraftType::private_ : DraftType::stream;
  target.to = userIds ? *userIds : QList<qint64>{*channelId};
  target.topic = userIds ? QString() : topicName.value_or(QString());
  const QString key = targetKey(organization, target, selfId);
  auto turn = waitForTurn(key);
  co_await std::move(turn);
  if (!self || organization != AppConstants::selectedOrganizationId) co_return;
  const Turn held(self.data(), key);
  // Looked up after the wait: a save under way may have been creating this very draft, and an
  // earlier search would have missed it.
  const std::optional<DraftEntity> found = self->getDraftForChat(userIds, channelId, topicName, selfId);
  if (!found || !found->id) co_return;
  auto deleting = self->deleteDraft(*found->id);
  co_await std::move(deleting);
}

// Takes no turn itself: discardDraft and change reach it with the turn already held, and would
// wait for themselves for ever.
QCoro::Task<> DraftsCubit::deleteDraft(qint64 draftId) {
  QPointer<DraftsCubit> self(this);
  const auto organization = AppConstants::selectedOrganizationId;
  setPending(draftId);
  auto useCase = deleteDraft_;
  try {
    auto task = useCase->call(draftId);
    co_await std::move(task);
    // Compares with the list's own organization, not the selected one. If the user has switched
    // but the old list is still in the state, the draft is removed from it; another organization's
    // list is left alone.
    if (self && self->state().organizationId == organization) {
      QList<DraftEntity> drafts = self->state().drafts;
      // The entry is removed locally once the server has agreed, without a reload.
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

// Gives the first matching draft as a copy. A list of another organization, or a call with neither
// users nor channel, gives nothing.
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

// An unknown id gives an empty string, which a caller cannot tell from a draft without text.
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
    // Copied into a list of variants, which QML reads as an array. An unknown id gives an empty
    // map instead.
    for (qint64 id : draft.to) to.append(id);
    return {{QStringLiteral("isStream"), draft.type == DraftType::stream},
            {QStringLiteral("to"), to},
            {QStringLiteral("topic"), draft.topic}};
  }
  return {};
}

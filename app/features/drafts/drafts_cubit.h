#pragma once

#include "core/async/kept_load.h"
#include "core/state/cubit.h"
#include "domain/drafts/entities/drafts_request_entities.h"
#include "features/drafts/drafts_list_model.h"
#include "features/drafts/drafts_state.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class CreateDraftsUseCase;
class DeleteDraftUseCase;
class EditDraftUseCase;
class GetDraftsUseCase;

// The user's drafts on the server, for the whole application. Every change
// goes to the server first. The list belongs to one organization: answers that
// arrive after a switch are dropped. None of the operations fails.
class DraftsCubit : public Cubit<DraftsState> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the container")
  Q_PROPERTY(DraftsListModel* drafts READ draftsModel CONSTANT)
  Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY stateChanged)
  Q_PROPERTY(qint64 pendingDraftId READ pendingDraftIdOrNone NOTIFY stateChanged)

 public:
  DraftsCubit(std::shared_ptr<CreateDraftsUseCase> createDrafts, std::shared_ptr<GetDraftsUseCase> getDrafts,
              std::shared_ptr<DeleteDraftUseCase> deleteDraft, std::shared_ptr<EditDraftUseCase> editDraft,
              QObject* parent = nullptr);

  // Reloads all drafts of the selected organization.
  QCoro::Task<> getDrafts();
  // The screens that load the drafts as they start, one bit each.
  enum StartReader : unsigned { shellStart = 1, homeStart = 2 };
  // Begins the load of the selected organization's drafts ahead of the shell and the
  // home (while the splash shows); each of them takes it once as it starts.
  void loadEarly();
  // The drafts as a starting screen loads them: the early load while one is kept for
  // it and the selected organization, otherwise a fresh load.
  QCoro::Task<> getDraftsAtStart(StartReader reader);
  // Creates the request's first draft unless one for the same target exists.
  // `organizationId`: the conversation's organization; nothing is sent when it
  // is no longer the selected one.
  // `selfId`: the own user id, so a direct draft that lists it counts as the same target.
  // Saves, edits and discards of one conversation take turns: a save that waited
  // for the creation of that conversation's draft gives its text to the draft
  // created, so a conversation has at most one server draft.
  QCoro::Task<> saveDraft(CreateDraftsRequestEntity request, std::optional<qint64> organizationId = std::nullopt,
                          std::optional<qint64> selfId = std::nullopt);
  // Deletes the conversation's draft (found as getDraftForChat finds it), once a
  // creation of it under way has ended.
  QCoro::Task<> discardDraft(std::optional<QList<qint64>> userIds, std::optional<qint64> channelId,
                             std::optional<QString> topicName, std::optional<qint64> selfId,
                             std::optional<qint64> organizationId);
  // Unchanged text does nothing, empty text deletes the draft, other text replaces it.
  // An edit that waited for a save or discard of its conversation, and finds the
  // draft deleted by it, keeps a non-empty text as a new draft.
  QCoro::Task<> editDraft(qint64 draftId, QString content, std::optional<qint64> organizationId = std::nullopt,
                          std::optional<qint64> selfId = std::nullopt);
  QCoro::Task<> deleteDraft(qint64 draftId);

  // The draft of a conversation in the loaded list of the selected organization:
  // with userIds, the first direct draft to them (or to them and `selfId`);
  // else with channelId, the first channel draft to it, on topicName when given.
  std::optional<DraftEntity> getDraftForChat(std::optional<QList<qint64>> userIds = std::nullopt,
                                             std::optional<qint64> channelId = std::nullopt,
                                             std::optional<QString> topicName = std::nullopt,
                                             std::optional<qint64> selfId = std::nullopt) const;
  // Whether `existing` is a draft for the target of `draft`, by the same rules.
  static bool sameTarget(const DraftEntity& existing, const DraftEntity& draft, std::optional<qint64> selfId);

  DraftsListModel* draftsModel() { return &model_; }
  // Whether the list of the selected organization has loaded.
  bool isLoaded() const { return listIsCurrent(); }
  // Whether the loaded list holds the draft with this id.
  bool isListed(qint64 draftId) const { return listIsCurrent() && listed(draftId).has_value(); }
  bool isEmpty() const { return state().drafts.isEmpty(); }
  std::optional<qint64> pendingDraftId() const { return state().pendingDraftId; }
  qint64 pendingDraftIdOrNone() const { return state().pendingDraftId.value_or(-1); }

  // The page's actions.
  Q_INVOKABLE void load();
  Q_INVOKABLE void edit(qint64 draftId, const QString& content);
  Q_INVOKABLE void remove(qint64 draftId);
  // The content of the draft with this id; "" when it is not listed.
  Q_INVOKABLE QString contentOf(qint64 draftId) const;
  // {isStream, to: [ids], topic} of the draft with this id; empty when it is not listed.
  Q_INVOKABLE QVariantMap targetOf(qint64 draftId) const;

 protected:
  std::shared_ptr<CreateDraftsUseCase> createDrafts_;
  std::shared_ptr<GetDraftsUseCase> getDrafts_;
  std::shared_ptr<DeleteDraftUseCase> deleteDraft_;
  std::shared_ptr<EditDraftUseCase> editDraft_;

 Q_SIGNALS:
  // A save, edit or discard of a conversation ended: the next one waiting goes on.
  void targetFreed();

 private:
  // One conversation's drafts on one organization: saves and discards take turns.
  static QString targetKey(std::optional<qint64> organizationId, const DraftEntity& draft,
                           std::optional<qint64> selfId);
  // Waits while another save, edit or discard of the key runs.
  QCoro::Task<> waitForTurn(QString key);
  // Held for one save, edit or discard; frees the key when it goes.
  class Turn;
  std::optional<DraftEntity> listed(qint64 draftId) const;
  // Creates one draft, then re-reads the list. Never fails.
  QCoro::Task<> create(DraftEntity draft, std::optional<qint64> organization);
  // The edit itself (the turn held): unchanged text does nothing, empty text deletes
  // the draft when `deleteWhenEmpty`.
  QCoro::Task<> change(qint64 draftId, QString content, std::optional<qint64> organization, bool deleteWhenEmpty);
  // A created draft the reload did not bring (a newer load took its place) is listed.
  void keepListed(qint64 id, DraftEntity draft, std::optional<qint64> organizationId);
  // The list when it is the selected organization's.
  bool listIsCurrent() const;
  static bool isCurrent(std::optional<qint64> organizationId);
  void setPending(std::optional<qint64> draftId);

  DraftsListModel model_;
  quint64 loads_ = 0;
  QSet<QString> busy_;
  KeptLoad early_;
};

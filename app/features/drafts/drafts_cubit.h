#pragma once

#include "core/state/cubit.h"
#include "features/drafts/drafts_state.h"

#include <QCoro/QCoroTask>
#include <QtQml/qqmlregistration.h>

#include <memory>

class CreateDraftsUseCase;
class DeleteDraftUseCase;
class EditDraftUseCase;
class GetDraftsUseCase;

// The user's drafts on the server.
class DraftsCubit : public Cubit<DraftsState> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the container")

 public:
  DraftsCubit(std::shared_ptr<CreateDraftsUseCase> createDrafts, std::shared_ptr<GetDraftsUseCase> getDrafts,
              std::shared_ptr<DeleteDraftUseCase> deleteDraft, std::shared_ptr<EditDraftUseCase> editDraft,
              QObject* parent = nullptr);

  // Reloads all drafts from the server; a failure keeps the drafts as they were. Never fails.
  QCoro::Task<> getDrafts();

 protected:
  std::shared_ptr<CreateDraftsUseCase> createDrafts_;
  std::shared_ptr<GetDraftsUseCase> getDrafts_;
  std::shared_ptr<DeleteDraftUseCase> deleteDraft_;
  std::shared_ptr<EditDraftUseCase> editDraft_;
};

#include "features/drafts/drafts_cubit.h"

#include "domain/drafts/usecases/drafts_use_cases.h"

#include <QDebug>
#include <QPointer>

DraftsCubit::DraftsCubit(std::shared_ptr<CreateDraftsUseCase> createDrafts, std::shared_ptr<GetDraftsUseCase> getDrafts,
                         std::shared_ptr<DeleteDraftUseCase> deleteDraft, std::shared_ptr<EditDraftUseCase> editDraft,
                         QObject* parent)
    : Cubit<DraftsState>(DraftsState{}, parent),
      createDrafts_(std::move(createDrafts)),
      getDrafts_(std::move(getDrafts)),
      deleteDraft_(std::move(deleteDraft)),
      editDraft_(std::move(editDraft)) {}

QCoro::Task<> DraftsCubit::getDrafts() {
  QPointer<DraftsCubit> self(this);
  auto useCase = getDrafts_;
  try {
    auto task = useCase->call();
    auto response = co_await std::move(task);
    if (self) self->emitState(DraftsState{std::move(response.drafts)});
  } catch (const std::exception& e) {
    qDebug() << "drafts: loading failed:" << e.what();
  }
}

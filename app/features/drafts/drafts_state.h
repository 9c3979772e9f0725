#pragma once

#include "domain/drafts/entities/draft_entity.h"

#include <QList>

#include <optional>

// The user's drafts as the server last gave them.
struct DraftsState {
  QList<DraftEntity> drafts;
  // The draft whose change or deletion is under way.
  std::optional<qint64> pendingDraftId;
  // The organization whose server gave `drafts`; none before the first load.
  std::optional<qint64> organizationId;

  struct Changes {
    std::optional<QList<DraftEntity>> drafts{};
    // Absent keeps the id; a held nullopt clears it.
    std::optional<std::optional<qint64>> pendingDraftId{};
    std::optional<std::optional<qint64>> organizationId{};
  };
  DraftsState copyWith(const Changes& c) const {
    DraftsState next = *this;
    if (c.drafts) next.drafts = *c.drafts;
    if (c.pendingDraftId) next.pendingDraftId = *c.pendingDraftId;
    if (c.organizationId) next.organizationId = *c.organizationId;
    return next;
  }

  friend bool operator==(const DraftsState&, const DraftsState&) = default;
};

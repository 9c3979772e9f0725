#pragma once

#include "domain/drafts/entities/draft_entity.h"

#include <QList>

// The user's drafts as the server last gave them.
struct DraftsState {
  QList<DraftEntity> drafts;

  friend bool operator==(const DraftsState&, const DraftsState&) = default;
};

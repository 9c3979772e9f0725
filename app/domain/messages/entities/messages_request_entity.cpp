/*
 * Copies request entities into the records sent on, turning the anchor into its text and each
 * narrow term into its own record, in the same order.
 */
#include "domain/messages/entities/messages_request_entity.h"

namespace {

QList<MessageNarrowDto> narrowDtos(const QList<MessageNarrowEntity>& narrow) {
  QList<MessageNarrowDto> out;
  out.reserve(narrow.size());
  for (const auto& term : narrow) out.append(term.toDto());
  return out;
}

}  // namespace

MessagesRequestDto MessagesRequestEntity::toDto() const {
  MessagesRequestDto dto;
  if (anchor) dto.anchor = anchor->toJson();
  // An empty narrow is still assigned; only an absent one leaves the record's field as it was.
  if (narrow) dto.narrow = narrowDtos(*narrow);
  dto.numBefore = numBefore;
  dto.numAfter = numAfter;
  dto.applyMarkdown = applyMarkdown;
  dto.clientGravatar = false;
  dto.includeAnchor = includeAnchor;
  dto.messageIds = messageIds;
  return dto;
}

UpdateMessagesFlagsNarrowRequestDto UpdateMessagesFlagsNarrowRequestEntity::toDto() const {
  UpdateMessagesFlagsNarrowRequestDto dto;
  // Throws std::logic_error for a customId anchor built without an id.
  dto.anchor = anchor.toJson();
  dto.narrow = narrowDtos(narrow);
  return dto;
}

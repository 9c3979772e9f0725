#pragma once

#include "core/enums/narrow_operator.h"
#include "data/messages/dto/message_narrow_dto.h"

// One term of a narrow: which messages of the organization a request selects.
struct MessageNarrowEntity {
  NarrowOperator operator_ = NarrowOperator::isFilter;
  NarrowOperand operand;

  MessageNarrowDto toDto() const { return MessageNarrowDto{narrowOperatorTable().toWire(operator_), operand}; }

  friend bool operator==(const MessageNarrowEntity&, const MessageNarrowEntity&) = default;
};

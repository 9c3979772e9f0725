/*
 * Writes an anchor as the one text a request carries: a fixed word, or for customId the id itself,
 * so customId(42) gives "42".
 */
#include "domain/messages/entities/message_anchor.h"

#include <stdexcept>

QString MessageAnchor::toJson() const {
  switch (type_) {
    case AnchorType::newest:
      return QStringLiteral("newest");
    case AnchorType::oldest:
      return QStringLiteral("oldest");
    case AnchorType::firstUnread:
      return QStringLiteral("first_unread");
    case AnchorType::customId:
      if (!messageId_) throw std::logic_error("MessageAnchor: customId needs a message id");
      return QString::number(*messageId_);
  }
  // Reached only by a value outside the enum, since each case returns or throws.
  throw std::logic_error("MessageAnchor: unknown anchor type");
}

#pragma once

#include <QString>

#include <optional>

// Where a page of messages starts: the newest or oldest message, the first
// unread one, or a given message id.
class MessageAnchor {
 public:
  enum class AnchorType { newest, oldest, firstUnread, customId };

  MessageAnchor(AnchorType type, std::optional<qint64> messageId = std::nullopt)
      : type_(type), messageId_(messageId) {}

  static MessageAnchor newest() { return MessageAnchor(AnchorType::newest); }
  static MessageAnchor oldest() { return MessageAnchor(AnchorType::oldest); }
  static MessageAnchor firstUnread() { return MessageAnchor(AnchorType::firstUnread); }
  static MessageAnchor customId(qint64 messageId) { return MessageAnchor(AnchorType::customId, messageId); }

  AnchorType type() const { return type_; }
  std::optional<qint64> messageId() const { return messageId_; }

  // "newest", "oldest", "first_unread" or the id in decimal. Throws
  // std::logic_error for a customId anchor without an id.
  QString toJson() const;

  friend bool operator==(const MessageAnchor&, const MessageAnchor&) = default;

 private:
  AnchorType type_;
  std::optional<qint64> messageId_;
};

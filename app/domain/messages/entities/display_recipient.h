#pragma once

#include "domain/messages/entities/recipient_entity.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <variant>

// The recipient of a channel message: the stream's name.
struct StreamDisplayRecipient {
  QString streamName;

  QJsonValue toJson() const { return streamName; }
  friend bool operator==(const StreamDisplayRecipient&, const StreamDisplayRecipient&) = default;
};

// The participants of a direct or group conversation, in the server's order.
struct DirectMessageRecipients {
  QList<RecipientEntity> recipients;

  QJsonValue toJson() const;
  friend bool operator==(const DirectMessageRecipients&, const DirectMessageRecipients&) = default;
};

// Who a message went to: a stream name or the list of direct recipients.
class DisplayRecipient {
 public:
  DisplayRecipient() = default;
  DisplayRecipient(StreamDisplayRecipient stream) : value_(std::move(stream)) {}
  DisplayRecipient(DirectMessageRecipients direct) : value_(std::move(direct)) {}

  // Lenient: a string is a stream name, an array holds recipient objects read
  // with RecipientEntity::fromJson. Anything else throws FormatException
  // "Unsupported display_recipient format: <type>".
  static DisplayRecipient fromJson(const QJsonValue& json, const QString& path = QStringLiteral("$.display_recipient"));
  // Throws FormatException with the text above for a value that is neither.
  [[noreturn]] static void throwUnsupported(const QJsonValue& json, const QString& path);

  bool isStream() const { return std::holds_alternative<StreamDisplayRecipient>(value_); }
  bool isDirect() const { return std::holds_alternative<DirectMessageRecipients>(value_); }

  // Throw std::logic_error on the other kind of recipient.
  const QList<RecipientEntity>& recipients() const;
  const QString& streamName() const;

  // The stream name as a JSON string, or the array of recipient objects.
  QJsonValue toJson() const;

  friend bool operator==(const DisplayRecipient&, const DisplayRecipient&) = default;

 private:
  std::variant<StreamDisplayRecipient, DirectMessageRecipients> value_;
};

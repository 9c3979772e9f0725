/*
 * Gives subscription properties their names in the server's JSON and their values a type. The
 * table links each enumerator to its key, and SubscriptionValue holds either a flag or a text,
 * read by fromJson and written back by toJson. The two halves are independent: nothing here ties a
 * property to a kind of value, so the code that pairs them must choose the right one.
 */
#pragma once

#include "core/json/enum_table.h"

#include <QJsonValue>
#include <QString>

#include <optional>
#include <variant>

// A property of the user's subscription to a channel.
enum class SubscriptionProperty {
  // A new enumerator also needs a row in subscriptionPropertyTable(), which the compiler does not
  // demand.
  color,
  isMuted,
  inHomeView,
  pinToTop,
  desktopNotifications,
  audibleNotifications,
  pushNotifications,
  emailNotifications,
  wildcardMentionsNotify,
};

inline const EnumTable<SubscriptionProperty>& subscriptionPropertyTable() {
  // Built once, on the first call, even if several threads make it together. Being local, it does
  // not depend on the order in which static objects of other files are set up.
  static const EnumTable<SubscriptionProperty> table{
      {QStringLiteral("color"), SubscriptionProperty::color},
      {QStringLiteral("is_muted"), SubscriptionProperty::isMuted},
      {QStringLiteral("in_home_view"), SubscriptionProperty::inHomeView},
      {QStringLiteral("pin_to_top"), SubscriptionProperty::pinToTop},
      {QStringLiteral("desktop_notifications"), SubscriptionProperty::desktopNotifications},
      {QStringLiteral("audible_notifications"), SubscriptionProperty::audibleNotifications},
      {QStringLiteral("push_notifications"), SubscriptionProperty::pushNotifications},
      {QStringLiteral("email_notifications"), SubscriptionProperty::emailNotifications},
      {QStringLiteral("wildcard_mentions_notify"), SubscriptionProperty::wildcardMentionsNotify},
  };
  return table;
}

struct BoolSubscriptionValue {
  bool value = false;
  friend bool operator==(const BoolSubscriptionValue&, const BoolSubscriptionValue&) = default;
};

// For example a colour: "#" and six hexadecimal digits.
struct StringSubscriptionValue {
  QString value;
  friend bool operator==(const StringSubscriptionValue&, const StringSubscriptionValue&) = default;
};

// The value of a subscription property: a flag or a text.
class SubscriptionValue {
 public:
  // Both constructors are implicit, so either wrapper can be passed where a SubscriptionValue is
  // expected. A bare bool or QString does not convert by itself; the caller has to name the kind.
  SubscriptionValue(BoolSubscriptionValue value) : value_(value) {}
  SubscriptionValue(StringSubscriptionValue value) : value_(std::move(value)) {}

  // A flag for JSON true/false, a text for a JSON string, none for anything else.
  static std::optional<SubscriptionValue> fromJson(const QJsonValue& json) {
    // Nothing is coerced: true becomes a flag, the string "true" stays a text, and the number 1,
    // null or a missing value gives none.
    if (json.isBool()) return SubscriptionValue(BoolSubscriptionValue{json.toBool()});
    if (json.isString()) return SubscriptionValue(StringSubscriptionValue{json.toString()});
    return std::nullopt;
  }

  // The held value unchanged.
  QJsonValue toJson() const {
    if (const auto* flag = asBool()) return flag->value;
    // The variant has just two alternatives and the flag is ruled out above, so the text is what
    // remains. A third alternative would need its own branch here.
    return std::get<StringSubscriptionValue>(value_).value;
  }

  // Null when the value is a text. The pointer leads into this object, so it must not be used
  // after the object is gone or has changed its kind; asString() mirrors this.
  const BoolSubscriptionValue* asBool() const { return std::get_if<BoolSubscriptionValue>(&value_); }
  const StringSubscriptionValue* asString() const { return std::get_if<StringSubscriptionValue>(&value_); }

  // The kinds are compared before the contents, so a flag and a text are never equal: true differs
  // from "true".
  friend bool operator==(const SubscriptionValue&, const SubscriptionValue&) = default;

 private:
  std::variant<BoolSubscriptionValue, StringSubscriptionValue> value_;
};

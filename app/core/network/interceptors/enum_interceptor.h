#pragma once

#include <QHash>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

#include "core/json/enum_table.h"
#include "core/network/http_client.h"

// Sends enumeration values in query parameters by their names; bodies are left alone.
// An enumeration is known by its Q_ENUM keys or by a table given to registerNames.
class EnumInterceptor : public Interceptor {
 public:
  QCoro::Task<RequestOptions> onRequest(RequestOptions options) override;

  template <class E>
  static void registerNames(const EnumTable<E>& table) {
    names().insert(QMetaType::fromType<E>().id(), [table](const QVariant& value) {
      return table.toWire(value.value<E>());
    });
  }

  // The name of an enumeration value; nullopt for any other value or an unknown enumeration.
  static std::optional<QString> nameOf(const QVariant& value);

 private:
  static QHash<int, std::function<QString(const QVariant&)>>& names();
};

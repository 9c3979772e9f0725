/*
 * Replaces enumeration values among the query parameters in place, leaving the other values as
 * they are.
 */
#include "core/network/interceptors/enum_interceptor.h"

#include <QMetaEnum>

QHash<int, std::function<QString(const QVariant&)>>& EnumInterceptor::names() {
  static QHash<int, std::function<QString(const QVariant&)>> table;
  return table;
}

std::optional<QString> EnumInterceptor::nameOf(const QVariant& value) {
  const QMetaType type = value.metaType();
  if (!type.flags().testFlag(QMetaType::IsEnumeration)) return std::nullopt;
  // A registered table wins over the Q_ENUM keys, so wire names may differ from the C++ ones.
  const auto named = names().constFind(type.id());
  if (named != names().constEnd()) return (*named)(value);
  if (const QMetaObject* meta = type.metaObject()) {
    QString name = QString::fromLatin1(type.name());
    // indexOfEnumerator takes the bare name: "Chat::Mode" becomes "Mode"; without a colon
    // lastIndexOf gives -1 and the whole name stays.
    name = name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
    const int index = meta->indexOfEnumerator(name.toLatin1().constData());
    if (index >= 0) {
      // A number without a key gives null, and the parameter then keeps its original value.
      if (const char* key = meta->enumerator(index).valueToKey(value.toInt())) return QString::fromLatin1(key);
    }
  }
  return std::nullopt;
}

QCoro::Task<RequestOptions> EnumInterceptor::onRequest(RequestOptions options) {
  for (auto& [key, value] : options.queryParameters) {
    if (auto name = nameOf(value)) value = *name;
  }
  co_return options;
}

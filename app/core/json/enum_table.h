#pragma once

#include "core/json/format_exception.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <utility>

// Maps the wire words of an enumeration to its values, both ways.
template <class E>
struct EnumTable {
  QList<std::pair<QString, E>> entries;

  EnumTable() = default;
  EnumTable(std::initializer_list<std::pair<QString, E>> list) : entries(list) {}

  std::optional<E> tryFromWire(QStringView word) const {
    for (const auto& [wire, value] : entries) {
      if (wire == word) return value;
    }
    return std::nullopt;
  }

  // Throws FormatException naming `path` for a word the table does not know.
  E fromWire(QStringView word, const QString& path) const {
    if (auto value = tryFromWire(word)) return *value;
    throw FormatException(path, QStringLiteral("unknown value \"%1\"").arg(word));
  }

  QString toWire(E value) const {
    for (const auto& [wire, candidate] : entries) {
      if (candidate == value) return wire;
    }
    throw std::logic_error("enumeration value missing from its wire table");
  }
};

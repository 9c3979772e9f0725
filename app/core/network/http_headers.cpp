/*
 * Keeps header fields in one list, in insertion order, and finds them by a linear scan that
 * ignores case. A name may occur several times through add(), while set() leaves exactly one.
 */
#include "core/network/http_headers.h"

namespace {

bool sameName(QByteArrayView a, QByteArrayView b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

HttpHeaders::HttpHeaders(std::initializer_list<Field> fields) : fields_(fields) {}

QByteArray HttpHeaders::value(QByteArrayView name) const {
  for (const auto& field : fields_) {
    if (sameName(field.first, name)) return field.second;
  }
  // A missing field and a field with an empty value look alike here; contains() tells them apart.
  return {};
}

bool HttpHeaders::contains(QByteArrayView name) const {
  for (const auto& field : fields_) {
    if (sameName(field.first, name)) return true;
  }
  return false;
}

// With A: 1, B: 2, a: 3, setting "a" to 9 gives a: 9, B: 2.
void HttpHeaders::set(const QByteArray& name, const QByteArray& value) {
  bool placed = false;
  for (qsizetype i = 0; i < fields_.size();) {
    if (sameName(fields_[i].first, name)) {
      if (!placed) {
        fields_[i] = {name, value};
        placed = true;
        ++i;
      } else {
        // The index stays, because the next field moves into this place.
        fields_.removeAt(i);
      }
    } else {
      ++i;
    }
  }
  if (!placed) fields_.append({name, value});
}

void HttpHeaders::add(const QByteArray& name, const QByteArray& value) {
  fields_.append({name, value});
}

void HttpHeaders::remove(QByteArrayView name) {
  fields_.removeIf([&](const Field& field) { return sameName(field.first, name); });
}

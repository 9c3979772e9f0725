#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <utility>

// An ordered list of HTTP header fields; names compare case-insensitively.
class HttpHeaders {
 public:
  using Field = std::pair<QByteArray, QByteArray>;

  HttpHeaders() = default;
  HttpHeaders(std::initializer_list<Field> fields);

  // The first value of the field, or an empty array.
  QByteArray value(QByteArrayView name) const;
  bool contains(QByteArrayView name) const;
  // Replaces every field of that name by one field (kept at the first one's place).
  void set(const QByteArray& name, const QByteArray& value);
  void add(const QByteArray& name, const QByteArray& value);
  void remove(QByteArrayView name);

  const QList<Field>& fields() const { return fields_; }
  qsizetype size() const { return fields_.size(); }
  bool isEmpty() const { return fields_.isEmpty(); }
  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }

  bool operator==(const HttpHeaders&) const = default;

 private:
  QList<Field> fields_;
};

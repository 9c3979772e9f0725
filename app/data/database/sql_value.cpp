/*
 * Turns stored row values into plain C++ types. The getters in the header find a value through
 * at() and pass it to the matching converter here, which returns it when the stored type fits.
 * Otherwise wrongType throws a SqlException with code 0, naming the column, the type held and the
 * type expected.
 */
#include "data/database/sql_value.h"

#include "data/database/sql_exception.h"

namespace {

QString storageName(const SqlValue& v) {
  // These numbers are positions in SqlValue::Storage, so reordering that variant means changing
  // the cases too.
  switch (v.storage().index()) {
    case 0: return QStringLiteral("NULL");
    case 1: return QStringLiteral("INTEGER");
    case 2: return QStringLiteral("REAL");
    case 3: return QStringLiteral("TEXT");
    default: return QStringLiteral("BLOB");
  }
}

[[noreturn]] void wrongType(const SqlValue& v, const QString& column, const char* wanted) {
  throw SqlException(0, 0,
                     QStringLiteral("column %1 holds %2, expected %3")
                         .arg(column, storageName(v), QString::fromLatin1(wanted)));
}

}  // namespace

const SqlValue& SqlRow::at(qsizetype i) const {
  if (i < 0 || i >= values_.size()) throw SqlException(0, 0, QStringLiteral("no result column %1").arg(i));
  return values_[i];
}

const SqlValue& SqlRow::at(const QString& column) const {
  // The match is case-sensitive and stops at the first hit, so a repeated column name reaches only
  // its leftmost value.
  const qsizetype i = names_->indexOf(column);
  if (i < 0) throw SqlException(0, 0, QStringLiteral("no result column named %1").arg(column));
  return values_[i];
}

QString SqlRow::describe(qsizetype i) const {
  return i >= 0 && i < names_->size() ? names_->at(i) : QString::number(i);
}

qint64 SqlRow::toInteger(const SqlValue& v, const QString& column) {
  if (const auto* i = std::get_if<qint64>(&v.storage())) return *i;
  wrongType(v, column, "INTEGER");
}

double SqlRow::toReal(const SqlValue& v, const QString& column) {
  if (const auto* d = std::get_if<double>(&v.storage())) return *d;
  // An INTEGER is widened, so 3 reads as 3.0; beyond 2^53 it may be rounded.
  if (const auto* i = std::get_if<qint64>(&v.storage())) return double(*i);
  wrongType(v, column, "REAL");
}

QString SqlRow::toText(const SqlValue& v, const QString& column) {
  if (const auto* s = std::get_if<QString>(&v.storage())) return *s;
  wrongType(v, column, "TEXT");
}

QByteArray SqlRow::toBlob(const SqlValue& v, const QString& column) {
  if (const auto* b = std::get_if<QByteArray>(&v.storage())) return *b;
  wrongType(v, column, "BLOB");
}

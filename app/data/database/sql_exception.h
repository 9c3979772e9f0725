#pragma once

#include <QString>

#include <stdexcept>

// An error reported by SQLite (or by the wrapper around it).
class SqlException : public std::runtime_error {
public:
  SqlException(int code, int extendedCode, const QString& message, const QString& sql = {})
      : std::runtime_error(compose(message, sql).toStdString()),
        code_(code),
        extendedCode_(extendedCode),
        message_(message),
        sql_(sql) {}

  // SQLite's primary result code (SQLITE_CONSTRAINT, ...); 0 for the wrapper's own errors.
  int code() const { return code_; }
  int extendedCode() const { return extendedCode_; }
  QString message() const { return message_; }
  QString sql() const { return sql_; }

private:
  static QString compose(const QString& message, const QString& sql) {
    return sql.isEmpty() ? message : message + QStringLiteral(" (in \"") + sql + QStringLiteral("\")");
  }

  int code_;
  int extendedCode_;
  QString message_;
  QString sql_;
};

// A write refused before it reached SQLite, e.g. an insert without a required column.
class InvalidDataException : public std::invalid_argument {
public:
  InvalidDataException(const QString& field, const QString& reason)
      : std::invalid_argument((field + QStringLiteral(": ") + reason).toStdString()), field_(field) {}

  QString field() const { return field_; }

private:
  QString field_;
};

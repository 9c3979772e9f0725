#pragma once

#include <QString>

#include <stdexcept>

// A JSON document that does not have the expected shape. path() names the
// offending key, e.g. "$.messages[3].sender_id".
class FormatException : public std::runtime_error {
public:
  FormatException(const QString& path, const QString& reason)
      : std::runtime_error((path + QStringLiteral(": ") + reason).toStdString()),
        path_(path),
        reason_(reason) {}

  QString path() const { return path_; }
  QString reason() const { return reason_; }

private:
  QString path_;
  QString reason_;
};

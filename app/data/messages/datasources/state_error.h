#pragma once

#include <QString>

#include <stdexcept>

// An operation found itself in a state it cannot go on from (a missing header,
// a file that shrank, nothing to read from).
class StateError : public std::runtime_error {
 public:
  explicit StateError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}

  const QString& message() const { return message_; }

 private:
  QString message_;
};

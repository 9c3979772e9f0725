#pragma once

#include "domain/common/entities/response_entity.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

// A chat-server error as the screens show it: the server's message and code.
class ServerExceptionEntity : public ResponseEntity, public std::exception {
 public:
  explicit ServerExceptionEntity(QString msg, std::optional<QString> code = std::nullopt)
      : ResponseEntity{std::move(msg)}, code(std::move(code)), what_(this->msg.toUtf8()) {}

  std::optional<QString> code;

  const char* what() const noexcept override { return what_.constData(); }

 private:
  QByteArray what_;
};

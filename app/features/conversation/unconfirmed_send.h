#pragma once

#include "core/network/http_exception.h"

#include <QString>

#include <memory>
#include <utility>

class RealTimeConnection;

// A send that timed out before its message came back on the event queue: the
// server may still post it. The connection's messageEchoed with localId says
// that it did.
class UnconfirmedSendException : public HttpException {
 public:
  UnconfirmedSendException(const HttpException& cause, QString localId, std::weak_ptr<RealTimeConnection> connection)
      : HttpException(cause), localId_(std::move(localId)), connection_(std::move(connection)) {}

  const QString& localId() const { return localId_; }
  std::shared_ptr<RealTimeConnection> connection() const { return connection_.lock(); }

 private:
  QString localId_;
  std::weak_ptr<RealTimeConnection> connection_;
};

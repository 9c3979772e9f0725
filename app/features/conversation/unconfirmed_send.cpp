/*
 * Settles what became of a sent message from two sources that may come in either order: a caller's
 * settle() and the connection's echo of the message's local id. Once posted, an attempt no longer
 * changes. mayHaveBeenTaken() separates failures that rule out a posted message from those that
 * leave it open.
 */
#include "features/conversation/unconfirmed_send.h"

#include "services/real_time/real_time_connection.h"

SendAttempt::Timings& SendAttempt::timingsRef() {
  static Timings timings;
  return timings;
}

SendAttempt::~SendAttempt() { QObject::disconnect(echo_); }

void SendAttempt::watchEcho(const std::shared_ptr<RealTimeConnection>& connection) {
  if (!connection || localId.isEmpty()) return;
  QObject::disconnect(echo_);
  echo_ = connect(connection.get(), &RealTimeConnection::messageEchoed, this, [this](const QString& echoed) {
    if (echoed == localId) settle(Outcome::posted);
  });
  // The echo may have come before the connect above, and then no signal follows. Connecting first
  // and asking afterwards leaves no gap between the two.
  if (connection->hasEcho(localId)) settle(Outcome::posted);
}

void SendAttempt::settle(Outcome outcome, std::exception_ptr failure) {
  if (outcome == Outcome::running || outcome == outcome_) return;
  // Unknown may still become posted through a late echo; refused to posted, or posted to unknown,
  // is ignored.
  if (outcome_ != Outcome::running && !(outcome_ == Outcome::unknown && outcome == Outcome::posted)) return;
  outcome_ = outcome;
  failure_ = outcome == Outcome::posted ? nullptr : std::move(failure);
  if (outcome == Outcome::posted) QObject::disconnect(echo_);
  Q_EMIT settled();
}

bool SendAttempt::mayHaveBeenTaken(const HttpException& error) {
  // An answer says what happened, unless a gateway gave it for a server that went quiet.
  if (error.hasResponse()) return error.statusCode() == 502 || error.statusCode() == 504;
  // Never connected: the request never reached the server.
  switch (error.kind()) {
    case HttpException::Kind::connectionTimeout:
    case HttpException::Kind::badCertificate:
      return false;
    default:
      break;
  }
  switch (error.networkError()) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
      return false;
    default:
      return true;
  }
}

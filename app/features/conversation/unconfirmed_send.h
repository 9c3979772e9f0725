#pragma once

#include "core/network/http_exception.h"

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <utility>

class RealTimeConnection;

// One send of a message, from its request to what became of it. The request
// may outlive the composer's wait for it: the message is then unconfirmed
// until the server's answer, or the message's event on this client's queue,
// says that it was posted.
class SendAttempt : public QObject {
  Q_OBJECT

 public:
  // unknown: it ended without a word from the server, which may have posted it.
  enum class Outcome { running, posted, refused, unknown };

  // How long a send is waited for before its text comes back as unconfirmed,
  // how long after that its event still counts as an answer, and how long its
  // request may stay open at all.
  struct Timings {
    std::chrono::milliseconds answerWait{10'000};
    std::chrono::milliseconds echoGrace{5'000};
    std::chrono::milliseconds answerLimit{60'000};
  };
  static const Timings& timings() { return timingsRef(); }
  // Shorter times, for tests: the same order of events in less time.
  static void setTimings(const Timings& timings) { timingsRef() = timings; }

  ~SendAttempt() override;

  Outcome outcome() const { return outcome_; }
  // The request still waits for the server's answer.
  bool isOpen() const { return outcome_ == Outcome::running; }
  bool isPosted() const { return outcome_ == Outcome::posted; }
  std::exception_ptr failure() const { return failure_; }

  // Names the message's event on this client's queue; set when the send starts.
  QString localId;
  // The text as sent.
  QString content;
  // The newest message id known before the send: the message, once posted, is newer.
  qint64 sinceId = 0;

  // The message's event on this connection settles it as posted, whenever it comes.
  void watchEcho(const std::shared_ptr<RealTimeConnection>& connection);
  // A running attempt takes any outcome, an unknown one only posted; else nothing changes.
  void settle(Outcome outcome, std::exception_ptr failure = nullptr);
  // Whether the server may have posted a message whose request failed so.
  static bool mayHaveBeenTaken(const HttpException& error);

 Q_SIGNALS:
  void settled();

 private:
  static Timings& timingsRef();

  Outcome outcome_ = Outcome::running;
  std::exception_ptr failure_;
  QMetaObject::Connection echo_;
};

// A send whose server never said what became of it: the server may still post
// it, or may have. The attempt says so once it knows.
class UnconfirmedSendException : public HttpException {
 public:
  UnconfirmedSendException(const HttpException& cause, std::shared_ptr<SendAttempt> attempt)
      : HttpException(cause), attempt_(std::move(attempt)) {}

  const std::shared_ptr<SendAttempt>& attempt() const { return attempt_; }
  const QString& localId() const { return attempt_->localId; }

 private:
  std::shared_ptr<SendAttempt> attempt_;
};

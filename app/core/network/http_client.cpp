/*
 * Runs HTTP requests as coroutines over Qt's network layer. request() merges the client's defaults
 * into the options, passes them through the interceptor chain and hands each hop to exchange(),
 * which sends it, turns time-outs, cancels and write failures into one recorded abort, and returns
 * the raw answer. Redirects loop back through the chain; the outcome then goes to onResponse or
 * onError of the interceptors. A process-wide register counts the running requests and lists the
 * exchanges that wait, so that endAll() can stop those of every client. Replies belong to the
 * client's network manager, so destroying the client ends its waiting exchanges.
 */
#include "core/network/http_client.h"

#include "core/async/signal_wait.h"
#include "core/async/spawn.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <coroutine>
#include <mutex>

#include "core/network/json_body.h"
#include "core/network/origin.h"

namespace {

// Stores nothing and offers nothing: cookies are set per request by the interceptors.
class NullCookieJar : public QNetworkCookieJar {
 public:
  using QNetworkCookieJar::QNetworkCookieJar;
  QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
  bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
  bool insertCookie(const QNetworkCookie&) override { return false; }
  bool updateCookie(const QNetworkCookie&) override { return false; }
};

// Resumes when the reply finishes or is destroyed (with its manager).
struct ReplyFinished {
  QPointer<QNetworkReply> reply;
  QMetaObject::Connection finished;
  QMetaObject::Connection destroyed;

  // A reply that is gone or already finished will not emit finished again, so waiting for it would
  // leave the coroutine suspended for good.
  bool await_ready() const { return !reply || reply->isFinished(); }
  void await_suspend(std::coroutine_handle<> handle) {
    // Resumed on the next turn, never inside the reply's own signal: the awaiting
    // code may end and free its client, and with it the reply Qt is still using.
    auto resume = [this, handle]() {
      // Both connections go before the resume is posted: a reply that finishes and is destroyed
      // later would otherwise resume the same handle twice.
      QObject::disconnect(finished);
      QObject::disconnect(destroyed);
      postResume(handle);
    };
    finished = QObject::connect(reply.data(), &QNetworkReply::finished, resume);
    destroyed = QObject::connect(reply.data(), &QObject::destroyed, resume);
  }
  void await_resume() const {}
};

// Every request of every client that has not ended, and how to end the exchanges
// among them that wait for an answer: a shutdown ends them all.
class Outstanding {
 public:
  using Abort = std::function<void(const QString&)>;

  static Outstanding& instance() {
    static Outstanding outstanding;
    return outstanding;
  }

  // Ids start at 1 and go up, so a remove() cannot hit an exchange that was added later.
  quint64 add(Abort abort) {
    std::lock_guard lock(mutex_);
    const quint64 id = ++next_;
    exchanges_.insert(id, std::move(abort));
    return id;
  }
  void remove(quint64 id) {
    std::lock_guard lock(mutex_);
    exchanges_.remove(id);
  }
  void abortAll(const QString& reason) {
    QList<Abort> aborts;
    {
      // Only the copying happens under the lock. An abort function that led to add() or remove()
      // while it was held would lock a non-recursive mutex twice and hang.
      std::lock_guard lock(mutex_);
      aborts = exchanges_.values();
    }
    for (const auto& abort : aborts) abort(reason);
  }
  // Covers whole requests, the interceptor steps included, while exchanges_ holds only those that
  // wait for an answer. The count can therefore be above zero with exchanges_ empty.
  std::atomic<int> requests{0};

 private:
  std::mutex mutex_;
  quint64 next_ = 0;
  QHash<quint64, Abort> exchanges_;
};

// Counts a request from its start to its end.
struct RequestInFlight {
  // Kept as a local of the request() coroutine, so the count drops again whether the request
  // returns, throws or has its frame destroyed.
  RequestInFlight() { ++Outstanding::instance().requests; }
  ~RequestInFlight() { --Outstanding::instance().requests; }
  // A copy would lower the count a second time when destroyed.
  RequestInFlight(const RequestInFlight&) = delete;
  RequestInFlight& operator=(const RequestInFlight&) = delete;
};

// Lists an exchange among the outstanding ones while it waits for its answer.
struct ExchangeListed {
  explicit ExchangeListed(Outstanding::Abort abort) : id(Outstanding::instance().add(std::move(abort))) {}
  // Runs when exchange() ends in any way, so the register keeps no abort function of an exchange
  // that is over.
  ~ExchangeListed() { Outstanding::instance().remove(id); }
  ExchangeListed(const ExchangeListed&) = delete;
  ExchangeListed& operator=(const ExchangeListed&) = delete;
  const quint64 id;
};

// One hop's answer before its status is judged or its JSON parsed. The body stays empty when a
// successful answer went into a sink.
struct RawAnswer {
  int status = 0;
  QString reason;
  HttpHeaders headers;
  QByteArray body;
};

// Shared between the reply's signal handlers, which write it while the coroutine is suspended, and
// exchange(), which reads it after the reply has finished. Handlers hold it by shared_ptr, so it
// outlives whichever side ends first.
struct ExchangeState {
  // Set once, by the first abort; empty means that the reply ended by itself.
  std::optional<HttpException::Kind> abortedAs;
  QString abortMessage;
  bool sslErrors = false;
  qint64 drained = 0;  // bytes moved into the sink
  QByteArray otherBody;  // a streamed request's answer that is no success, as far as it is kept
  qint64 otherReceived = 0;  // and all of it that came
};

// A streamed answer is read into memory this much at a time: the network layer
// reads no further ahead than the sink takes.
constexpr qint64 kStreamReadBuffer = 256 * 1024;
// What is kept of a streamed request's answer that is no success (an error page).
constexpr qsizetype kOtherBodyLimit = 64 * 1024;

// Without a status yet the attribute converts to 0, which counts as no success.
bool isSuccessStatus(const QNetworkReply* reply) {
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  return status >= 200 && status <= 299;
}

// Moves what the reply holds into the sink; false when a write fails.
bool drainInto(QNetworkReply* reply, QIODevice* sink, qint64& drained) {
  while (reply->bytesAvailable() > 0) {
    const QByteArray chunk = reply->read(256 * 1024);
    if (chunk.isEmpty()) break;
    // A short write counts as a failure too. With a BoundedSink of limit 100 that holds 60 bytes,
    // a chunk of 50 makes 110, the write returns -1 and the drain stops; the refused chunk is not
    // added to drained.
    if (sink->write(chunk) != chunk.size()) return false;
    drained += chunk.size();
  }
  return true;
}

// The body is shorter than its declared length: the network layer may finish an
// answer whose connection closed early without an error. Encoded bodies are
// measured after decoding, so only plain ones are checked.
bool endedEarly(QNetworkReply* reply, const QByteArray& method, qint64 received) {
  // An answer to HEAD may declare the length of a body that it does not carry.
  if (method == "HEAD") return false;
  const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
  if (!encoding.isEmpty() && encoding != "identity") return false;
  bool ok = false;
  const qint64 declared = reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
  // A missing or unreadable Content-Length leaves ok false and passes. Declared 1000 with 600
  // received is early; receiving as much as declared, or more, is not.
  return ok && declared > received;
}

// Methods that go out with an empty body, not without one, when the request has none.
bool hasBodyMethod(const QByteArray& method) {
  return method == "POST" || method == "PUT" || method == "PATCH";
}

// Quotes, CR and LF in form-data names are escaped as browsers do.
QByteArray escapeFormDataName(const QString& name) {
  // An unescaped quote would end the quoted name early, and a line break would start a new header
  // line in the part. A file called a"b.txt is sent as a%22b.txt.
  QByteArray out = name.toUtf8();
  out.replace("\"", "%22");
  out.replace("\r", "%0D");
  out.replace("\n", "%0A");
  return out;
}

// Puts the fields before the files, each in its given order. The caller owns the result;
// exchange() hands it to the reply. Throws when a file cannot be opened, before anything is sent.
QHttpMultiPart* buildMultipart(const MultipartBody& body) {
  auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
  for (const auto& [name, value] : body.fields) {
    QHttpPart part;
    part.setRawHeader("Content-Disposition", "form-data; name=\"" + escapeFormDataName(name) + "\"");
    part.setBody(value.toUtf8());
    multipart->append(part);
  }
  for (const auto& file : body.files) {
    QHttpPart part;
    part.setRawHeader("Content-Disposition", "form-data; name=\"" + escapeFormDataName(file.field) +
                                                 "\"; filename=\"" + escapeFormDataName(file.fileName) +
                                                 "\"");
    part.setRawHeader("Content-Type",
                      file.contentType.isEmpty() ? QByteArray("application/octet-stream") : file.contentType);
    // An empty path means that the content is already in memory; otherwise the file is read from
    // disk as the upload proceeds.
    if (file.filePath.isEmpty()) {
      part.setBody(file.data);
    } else {
      // A child of the multipart: the file has to stay open until the body has been sent, and is
      // closed and freed with it.
      auto* device = new QFile(file.filePath, multipart);
      if (!device->open(QIODevice::ReadOnly)) {
        const QString reason = device->errorString();
        // Also frees the files opened for earlier parts, so the throw leaks nothing. The reason is
        // copied first because the device goes with its parent.
        delete multipart;
        throw HttpException(HttpException::Kind::unknown, QStringLiteral("Cannot read the file to upload: ") + reason);
      }
      part.setBodyDevice(device);
    }
    multipart->append(part);
  }
  return multipart;
}

// Asked only about replies that ended by themselves: exchange() throws its own aborts first, so a
// time-out set there does not come out as a cancel here.
HttpException::Kind kindOfNetworkError(QNetworkReply::NetworkError error, bool sslErrors) {
  switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
      return HttpException::Kind::connectionError;
    case QNetworkReply::TimeoutError:
      return HttpException::Kind::connectionTimeout;
    case QNetworkReply::SslHandshakeFailedError:
      // A handshake can fail without a certificate being at fault; only when the sslErrors signal
      // came before is it reported as a bad certificate.
      return sslErrors ? HttpException::Kind::badCertificate : HttpException::Kind::connectionError;
    case QNetworkReply::OperationCanceledError:
      return HttpException::Kind::cancel;
    default:
      return HttpException::Kind::unknown;
  }
}

bool isTransportError(QNetworkReply::NetworkError error) {
  // Network and proxy layer errors; higher codes only describe an HTTP status.
  return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

QString millis(std::chrono::milliseconds value) {
  return QString::number(value.count()) + QStringLiteral(" ms");
}

// One request and its answer, without following redirects.
QCoro::Task<RawAnswer> exchange(QPointer<QNetworkAccessManager> manager, RequestOptions options, QUrl url) {
  const QString method = QString::fromLatin1(options.method);
  // The token emits cancelled once. If that happened before this point, the connection made
  // further down would not hear of it and the request would run on.
  if (options.cancelToken && options.cancelToken->isCancelled()) {
    throw HttpException(HttpException::Kind::cancel, options.cancelToken->reason(), 0, {}, {}, method, url);
  }
  // The client may have been destroyed while an interceptor was waiting, and its manager with it.
  if (!manager) {
    throw HttpException(HttpException::Kind::cancel, QStringLiteral("HTTP client closed"), 0, {}, {}, method, url);
  }

  QNetworkRequest request(url);
  // Qt must not follow redirects itself: request() does, so that each hop runs through the
  // interceptors and loses its credentials when the origin changes.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  HttpHeaders headers = options.headers;
  QByteArray data;
  QHttpMultiPart* multipart = nullptr;
  const auto& body = options.body;
  switch (body.kind) {
    case RequestBody::Kind::none:
      break;
    case RequestBody::Kind::form:
      data = HttpClient::encodeParameters(body.form);
      // For form and JSON bodies a type that is already in the headers wins over the default.
      if (!headers.contains("Content-Type")) headers.set("Content-Type", "application/x-www-form-urlencoded");
      break;
    case RequestBody::Kind::json:
      data = encodeJsonBody(body.json);
      if (!headers.contains("Content-Type")) headers.set("Content-Type", "application/json");
      break;
    case RequestBody::Kind::bytes:
      data = body.bytes;
      // The other way round for raw bytes: a type given with the body replaces the header, and an
      // empty one leaves the header as it is.
      if (!body.contentType.isEmpty()) headers.set("Content-Type", body.contentType);
      break;
    case RequestBody::Kind::multipart:
      // The multipart object sets the type with its boundary.
      headers.remove("Content-Type");
      multipart = buildMultipart(body.multipart);
      break;
  }
  // Files come as they are: decompressing a large, well-compressible file would trip
  // the network layer's decompression-bomb check.
  if (options.responseType == ResponseType::bytes && !headers.contains("Accept-Encoding")) {
    // An unencoded answer also lets endedEarly() compare its size with the declared length. A
    // caller's own Accept-Encoding is left alone.
    headers.set("Accept-Encoding", "identity");
  }
  for (const auto& [name, value] : headers) request.setRawHeader(name, value);

  QNetworkReply* reply = nullptr;
  if (multipart) {
    reply = manager->sendCustomRequest(request, options.method, multipart);
    // Qt reads the parts while it uploads, so they must live as long as the reply; as its child
    // they are freed with it.
    multipart->setParent(reply);
  } else if (body.kind != RequestBody::Kind::none || hasBodyMethod(options.method)) {
    // A POST with Kind::none ends up here as well, with data empty. So does a GET or DELETE that
    // has a body, which get() and deleteResource() below would drop.
    reply = manager->sendCustomRequest(request, options.method, data);
  } else if (options.method == "GET") {
    reply = manager->get(request);
  } else if (options.method == "DELETE") {
    reply = manager->deleteResource(request);
  } else if (options.method == "HEAD") {
    reply = manager->head(request);
  } else {
    reply = manager->sendCustomRequest(request, options.method);
  }
  // Turns null when the manager takes the reply down; the raw pointer may be used after the wait
  // only once this has been checked.
  QPointer<QNetworkReply> guard(reply);
  auto state = std::make_shared<ExchangeState>();
  auto abortAs = [state, guard](HttpException::Kind kind, const QString& message) {
    // The first reason stays. A cancel that arrives after a time-out, before the queued abort has
    // run, still ends as the time-out.
    if (state->abortedAs) return;
    state->abortedAs = kind;
    state->abortMessage = message;
    // Aborted on the next turn: a cancel may come from inside one of the reply's own
    // signals, and finishing the reply there would free what Qt is still using.
    if (guard) QMetaObject::invokeMethod(guard.data(), &QNetworkReply::abort, Qt::QueuedConnection);
  };

  // The timers are children of the reply and stop with it, so none can fire into an exchange that
  // is over.
  auto startTimer = [&](std::chrono::milliseconds interval, HttpException::Kind kind, const QString& message) {
    auto* timer = new QTimer(reply);
    // A coarse timer may fire up to 5% early: a 15 s deadline would end after 14.25 s.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(true);
    timer->setInterval(interval);
    QObject::connect(timer, &QTimer::timeout, reply, [abortAs, kind, message] { abortAs(kind, message); });
    timer->start();
    return timer;
  };
  const bool hasBody = body.kind != RequestBody::Kind::none;
  QTimer* connectTimer = nullptr;
  QTimer* sendTimer = nullptr;
  QTimer* receiveTimer = nullptr;
  if (options.connectTimeout && options.connectTimeout->count() > 0) {
    connectTimer = startTimer(*options.connectTimeout, HttpException::Kind::connectionTimeout,
                              QStringLiteral("Connection time-out after ") + millis(*options.connectTimeout));
  }
  // Without a body there is no send phase to measure.
  if (hasBody && options.sendTimeout && options.sendTimeout->count() > 0) {
    sendTimer = startTimer(*options.sendTimeout, HttpException::Kind::sendTimeout,
                           QStringLiteral("Send time-out after ") + millis(*options.sendTimeout));
  }
  // Not restarted by any traffic, unlike the receive timer. With a receive time-out of 10 s and a
  // deadline of 60 s, a server that sends one byte every 9 s stays within the first for as long as
  // it likes and is ended by the second after 60 s.
  if (options.deadline && options.deadline->count() > 0) {
    startTimer(*options.deadline, HttpException::Kind::receiveTimeout,
               QStringLiteral("No complete answer within ") + millis(*options.deadline));
  }
  // Starts together with the connect timer, so until the first restart it also covers connecting.
  // If it is the shorter of the two, a connection that hangs is reported as a receive time-out.
  if (options.receiveTimeout && options.receiveTimeout->count() > 0) {
    receiveTimer = startTimer(*options.receiveTimeout, HttpException::Kind::receiveTimeout,
                              QStringLiteral("Receive time-out after ") + millis(*options.receiveTimeout));
  }
  // Connected once anything was sent or received; the send phase ends with the request;
  // the receive time-out measures silence.
  auto sent = [connectTimer, sendTimer, receiveTimer] {
    if (connectTimer) connectTimer->stop();
    if (sendTimer) sendTimer->stop();
    if (receiveTimer) receiveTimer->start();
  };
  auto received = [connectTimer, sendTimer, receiveTimer] {
    if (connectTimer) connectTimer->stop();
    if (sendTimer) sendTimer->stop();
    if (receiveTimer) receiveTimer->start();
  };
  QObject::connect(reply, &QNetworkReply::requestSent, reply, sent);
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, received);
  QObject::connect(reply, &QNetworkReply::readyRead, reply, received);
  QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                   [connectTimer, sendTimer, receiveTimer, callback = options.onSendProgress](qint64 done, qint64 total) {
                     // Bytes can only go out over a connection that stands.
                     if (done > 0 && connectTimer) connectTimer->stop();
                     // Restarted at each report, so the send time-out limits a stall in the upload
                     // and not its whole length. With an unknown total it is left running here and
                     // is stopped by requestSent or the first sign of an answer.
                     if (sendTimer) {
                       if (total > 0 && done >= total) sendTimer->stop();
                       else sendTimer->start();
                     }
                     if (receiveTimer) receiveTimer->start();
                     // An upload of no bytes is not reported.
                     if (callback && total != 0) callback(done, total);
                   });
  if (options.onReceiveProgress) {
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, callback = options.onReceiveProgress](qint64 done, qint64 total) {
                       const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                       if (status >= 300 && status <= 399) return;  // a hop, not the answer
                       if (done > 0 || total > 0) callback(done, total);
                     });
  }
  const QPointer<QIODevice> sink = options.responseSink;
  // Fixed before the wait, because sink turns null if the device is destroyed meanwhile. The code
  // below must still tell a sink that has closed from a request that had none.
  const bool sinking = !sink.isNull();
  if (sinking) {
    reply->setReadBufferSize(kStreamReadBuffer);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, sink, state, abortAs] {
      // The abort is only queued, so more data may arrive before it runs; none of it may reach a
      // sink whose write has failed or whose request was cancelled.
      if (state->abortedAs) return;
      if (!isSuccessStatus(reply)) {
        // Read as it comes, the start kept: the buffer above would hold the answer up.
        while (reply->bytesAvailable() > 0) {
          const QByteArray chunk = reply->read(kStreamReadBuffer);
          if (chunk.isEmpty()) break;
          // Counted in full although only the start is kept, since endedEarly() needs the real
          // size. With 65000 bytes kept, a chunk of 1000 adds the 536 that are left up to 65536,
          // and 1000 to the count.
          state->otherReceived += chunk.size();
          state->otherBody.append(chunk.left(std::max<qsizetype>(0, kOtherBodyLimit - state->otherBody.size())));
        }
        return;
      }
      if (!sink || !drainInto(reply, sink, state->drained)) {
        abortAs(HttpException::Kind::unknown,
                QStringLiteral("Cannot write the answer: ") + (sink ? sink->errorString() : QStringLiteral("closed")));
      }
    });
  }
  // Nothing here tells Qt to ignore the errors, so the handshake still fails; the flag only
  // decides how kindOfNetworkError() names that failure.
  QObject::connect(reply, &QNetworkReply::sslErrors, reply, [state](const QList<QSslError>&) { state->sslErrors = true; });
  if (options.cancelToken) {
    auto token = options.cancelToken;
    // The handler holds the token, which keeps it alive while the exchange may be cancelled. With
    // the reply as context the connection ends when the reply is destroyed.
    QObject::connect(token.get(), &CancelToken::cancelled, reply, [abortAs, token] {
      abortAs(HttpException::Kind::cancel,
              token->reason().isEmpty() ? QStringLiteral("Request cancelled") : token->reason());
    });
  }

  // Listed from here until the coroutine ends, which lets cancelAll() reach this exchange. The
  // reason passed in becomes the message of the exception.
  const ExchangeListed listed([abortAs](const QString& reason) { abortAs(HttpException::Kind::cancel, reason); });

  // A named awaiter: GCC 12 may destroy a temporary of a co_await expression twice.
  ReplyFinished replyFinished{guard, {}, {}};
  co_await replyFinished;

  // The manager took the reply with it, so nothing below may touch reply.
  if (!guard) {
    throw HttpException(HttpException::Kind::cancel, QStringLiteral("HTTP client closed"), 0, {}, {}, method, url);
  }
  // The manager does not delete replies by itself, so each way out from here on, return or throw,
  // frees this one along with its timers and multipart body.
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply, [](QNetworkReply* r) { r->deleteLater(); });
  // Must come before the look at the reply's own error: an abort makes Qt report a cancelled
  // operation, whatever the cause was.
  if (state->abortedAs) {
    throw HttpException(*state->abortedAs, state->abortMessage, 0, {}, {}, method, url);
  }
  const auto error = reply->error();
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // Below 400 an error means the answer did not arrive whole (a broken or refused
  // content encoding, say); from 400 on it only restates the status.
  if (!status.isValid() || isTransportError(error) || (error != QNetworkReply::NoError && status.toInt() < 400)) {
    HttpException failure(kindOfNetworkError(error, state->sslErrors), reply->errorString(), 0, {}, {}, method, url);
    failure.setNetworkError(error);
    throw failure;
  }
  RawAnswer answer;
  answer.status = status.toInt();
  answer.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
  for (const auto& [name, value] : reply->rawHeaderPairs()) answer.headers.add(name, value);
  if (sinking && answer.status >= 200 && answer.status <= 299) {
    // Data can be left in the read buffer after the last readyRead, so the sink is complete only
    // after this drain.
    if (!sink || !drainInto(reply, sink, state->drained)) {
      throw HttpException(HttpException::Kind::unknown,
                          QStringLiteral("Cannot write the answer: ") + (sink ? sink->errorString() : QStringLiteral("closed")),
                          answer.status, {}, answer.headers, method, url);
    }
  } else if (sinking) {
    // The remainder falls under the same limit as what the handler kept, and is counted in full
    // like it.
    const QByteArray rest = reply->readAll();
    state->otherReceived += rest.size();
    answer.body = state->otherBody + rest.left(std::max<qsizetype>(0, kOtherBodyLimit - state->otherBody.size()));
  } else {
    answer.body = reply->readAll();
  }
  const bool sunk = sinking && answer.status >= 200 && answer.status <= 299;
  // What arrived, not what was kept. An error page of 204800 bytes keeps 65536 of them; measured
  // by those, an answer that came whole would look cut off.
  const qint64 bodyBytes = sunk ? state->drained : sinking ? state->otherReceived : answer.body.size();
  if (endedEarly(reply, options.method, bodyBytes)) {
    // A sink has already taken the bytes that did arrive, so after a throw its content is only a
    // part of the answer.
    throw HttpException(HttpException::Kind::connectionError, QStringLiteral("The connection closed before the answer ended"),
                        0, {}, {}, method, url);
  }
  co_return answer;
}

// Other 3xx codes, 300 and 304 among them, are not followed and end as badResponse like any status
// outside 200 to 299.
bool isFollowedRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

const QByteArray kCredentialHeaders[] = {"Authorization", "Proxy-Authorization", "Cookie", "X-CSRFToken"};

}  // namespace

// The kind tells exchange() which member to send; the others stay at their defaults and are not
// looked at.
RequestBody RequestBody::fromForm(QueryParameters fields) {
  RequestBody body;
  body.kind = Kind::form;
  body.form = std::move(fields);
  return body;
}

RequestBody RequestBody::fromJson(QJsonValue value) {
  RequestBody body;
  body.kind = Kind::json;
  body.json = std::move(value);
  return body;
}

RequestBody RequestBody::fromMultipart(MultipartBody multipart) {
  RequestBody body;
  body.kind = Kind::multipart;
  body.multipart = std::move(multipart);
  return body;
}

// An empty contentType is allowed: the request then keeps the Content-Type from its headers, if
// there is one.
RequestBody RequestBody::fromBytes(QByteArray data, QByteArray contentType) {
  RequestBody body;
  body.kind = Kind::bytes;
  body.bytes = std::move(data);
  body.contentType = std::move(contentType);
  return body;
}

// Joins base and path, then appends the parameters: with & if the path already holds a query, as
// list?a=1 does, else with ?. Dot segments are resolved last, so a/../b ends as b.
QUrl RequestOptions::uri() const {
  QString url = HttpClient::joinUrl(baseUrl, path);
  const QByteArray query = HttpClient::encodeParameters(queryParameters);
  if (!query.isEmpty()) {
    url += (url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + QString::fromLatin1(query);
  }
  return QUrl(url).adjusted(QUrl::NormalizePathSegments);
}

QString HttpClient::joinUrl(const QString& baseUrl, const QString& path) {
  static const QRegularExpression absolute(QStringLiteral("^https?:"), QRegularExpression::CaseInsensitiveOption);
  // An absolute URL is taken whole and the base ignored. Redirects rely on this: request() stores
  // the full target in path.
  if (absolute.match(path).hasMatch()) return path;
  QString url = baseUrl + path;
  const auto parts = url.split(QStringLiteral(":/"));
  // Splitting at :/ keeps the double slash after the scheme out of the clean-up, as one of its
  // slashes goes with the separator. A base ending in v1/ and a path /users give v1//users, which
  // becomes v1/users. If :/ occurs again further on there are three parts, and the URL stays as
  // joined.
  if (parts.size() == 2) {
    QString rest = parts[1];
    rest.replace(QStringLiteral("//"), QStringLiteral("/"));
    url = parts[0] + QStringLiteral(":/") + rest;
  }
  return url;
}

QString HttpClient::parameterText(const QVariant& value) {
  if (value.metaType().id() == QMetaType::Bool) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return value.toString();
}

// Serves both the query and form bodies. A list repeats its key: ids with 1 and 2 gives
// ids=1&ids=2, and an empty list gives nothing at all. An empty value still sends its key, as in
// name=. A space becomes %20, not a plus sign.
QByteArray HttpClient::encodeParameters(const QueryParameters& parameters) {
  QByteArrayList pairs;
  auto add = [&](const QString& key, const QVariant& value) {
    pairs.append(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(parameterText(value)));
  };
  for (const auto& [key, value] : parameters) {
    if (value.metaType().id() == QMetaType::QVariantList || value.metaType().id() == QMetaType::QStringList) {
      for (const auto& element : value.toList()) add(key, element);
    } else {
      add(key, value);
    }
  }
  return pairs.join('&');
}

// The default steps pass everything through, so an interceptor overrides only those it needs.
QCoro::Task<RequestOptions> Interceptor::onRequest(RequestOptions options) {
  co_return options;
}

QCoro::Task<HttpResponse> Interceptor::onResponse(HttpResponse response) {
  co_return response;
}

// Returning does not swallow the error: request() throws it again after the chain has seen it.
QCoro::Task<> Interceptor::onError(HttpException, RequestOptions) {
  co_return;
}

HttpClient::HttpClient(BaseOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), manager_(new QNetworkAccessManager(this)) {
  // Qt's standard jar would store cookies from answers and add them to later requests, next to
  // those that the interceptors set. The manager takes ownership of this one.
  manager_->setCookieJar(new NullCookieJar(manager_));
  manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  // exchange() resumes one turn after the reply has finished and reads it then; an automatic
  // delete could come first.
  manager_->setAutoDeleteReplies(false);
}

// The manager is a child and goes down with its replies. That resumes the exchanges waiting on
// them, which then end with a cancel exception.
HttpClient::~HttpClient() = default;

// Applies to requests started afterwards, since a running one works on its own copy of the list.
// The order of adding is the order of running for all three steps.
void HttpClient::addInterceptor(std::shared_ptr<Interceptor> interceptor) {
  interceptors_.append(std::move(interceptor));
}

int HttpClient::requestsInFlight() {
  return Outstanding::instance().requests.load();
}

// Reaches the exchanges of every client in the process. The aborts are queued, so the requests are
// still in flight when this returns and need the event loop to end.
void HttpClient::cancelAll(const QString& reason) {
  Outstanding::instance().abortAll(reason);
}

// Blocks its caller for up to longest while it keeps turning events, because the requests can only
// end if their queued aborts and resumes run. False means that some are still in flight. With a
// time of zero nothing is cancelled and the current state is returned.
bool HttpClient::endAll(const QString& reason, std::chrono::milliseconds longest) {
  const QDeadlineTimer deadline(longest);
  while (requestsInFlight() > 0 && !deadline.hasExpired()) {
    // A request may be in an interceptor's step when the others are cancelled; it is
    // met by the next round once it has sent.
    cancelAll(reason);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
    // Waits in slices of at most 100 ms, so that new exchanges are cancelled soon: 250 ms are
    // spent as 100, 100 and 50.
    turnEventsUntil([] { return requestsInFlight() == 0; }, std::min(std::chrono::milliseconds(100), left));
  }
  // What the ended requests' callers handed to the next turns.
  QCoreApplication::sendPostedEvents();
  return requestsInFlight() == 0;
}

QCoro::Task<HttpResponse> HttpClient::request(RequestOptions options) {
  const RequestInFlight counted;
  // Nothing below touches `this` after the first wait.
  const auto chain = interceptors_;
  // Weak, so exchange() can notice that the client was destroyed during an interceptor's step.
  QPointer<QNetworkAccessManager> manager(manager_);
  if (options.baseUrl.isEmpty()) options.baseUrl = options_.baseUrl;
  HttpHeaders headers = options_.headers;
  // The request's own headers are set over the defaults, so for the same name the request wins.
  for (const auto& [name, value] : options.headers) headers.set(name, value);
  options.headers = headers;
  if (!options.connectTimeout) options.connectTimeout = options_.connectTimeout;
  if (!options.receiveTimeout) options.receiveTimeout = options_.receiveTimeout;
  if (!options.sendTimeout) options.sendTimeout = options_.sendTimeout;
  // These may carry large files, whose time depends on their size, so the client's default
  // deadline is not applied. A deadline set on the request itself still holds.
  const bool streams = options.responseSink || options.body.kind == RequestBody::Kind::multipart ||
                       options.body.kind == RequestBody::Kind::bytes;
  if (!options.deadline && !streams) options.deadline = options_.deadline;
  const auto started = std::chrono::steady_clock::now();

  RequestOptions hop = options;  // what the chain starts from, per hop
  // Also what onError receives: if an interceptor throws, this is the request as the step before
  // it left it.
  RequestOptions current = options;
  QList<QUrl> redirects;
  std::optional<HttpException> failure;
  std::optional<HttpResponse> result;
  try {
    for (int count = 0;; ++count) {
      // Starting over from hop keeps the interceptors' changes to the last hop from being applied
      // on top of each other.
      current = hop;
      for (const auto& interceptor : chain) {
        auto step = interceptor->onRequest(current);
        current = co_await std::move(step);
      }
      const QUrl url = current.uri();
      const QString scheme = url.scheme().toLower();
      // Checked after the chain, because an interceptor may still change the base or the path.
      if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        throw HttpException(HttpException::Kind::unknown, QStringLiteral("Invalid request URL"), 0, {}, {},
                            QString::fromLatin1(current.method), url);
      }
      if (options.deadline && options.deadline->count() > 0) {
        // What is left of the whole request's time for this hop.
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        // Of a 60000 ms deadline, a first hop that took 45000 leaves 15000 for the next. The floor
        // is 1 and not 0, because exchange() starts no timer for zero or less and the hop would
        // run without a limit.
        current.deadline = std::max(std::chrono::milliseconds(1), *options.deadline - spent);
      }
      auto exchanging = exchange(manager, current, url);
      RawAnswer answer = co_await std::move(exchanging);
      const QByteArray location = answer.headers.value("Location");
      // A redirect status without a Location has nowhere to go and falls through to the
      // badResponse below.
      if (isFollowedRedirect(answer.status) && !location.isEmpty()) {
        // Location may be relative; it is resolved against the URL just asked, not against the
        // client's base.
        const QUrl next = url.resolved(QUrl::fromEncoded(location));
        const QString nextScheme = next.scheme().toLower();
        // count is 0 for the first answer, so a maxRedirects of 5 follows five redirects and fails
        // on the sixth; 0 fails on the first.
        if (count >= current.maxRedirects || !next.isValid() ||
            (nextScheme != QLatin1String("http") && nextScheme != QLatin1String("https"))) {
          throw HttpException(HttpException::Kind::badResponse,
                              count >= current.maxRedirects ? QStringLiteral("Too many redirects")
                                                            : QStringLiteral("Redirect to an unsupported URL"),
                              answer.status, answer.body, answer.headers, QString::fromLatin1(current.method), url);
        }
        redirects.append(next);
        hop.path = next.toString(QUrl::FullyEncoded);
        // The target carries its own query; the old parameters would be appended to it again.
        hop.queryParameters.clear();
        // What interceptors noted in extra is carried over, unlike their other changes to the
        // request.
        hop.extra = current.extra;
        // Credentials set by the caller never follow to another origin.
        if (!sameOrigin(url, next)) {
          // hop holds the caller's headers and the client's defaults but not what the interceptors
          // added. They run again for the next hop and see its new URL.
          for (const auto& name : kCredentialHeaders) hop.headers.remove(name);
        }
        // A POST answered with 302 goes on as a GET without a body, while a PUT answered with 302
        // is repeated with its body. 303 turns any method but HEAD into GET; 307 and 308 change
        // nothing.
        if (answer.status == 303 || ((answer.status == 301 || answer.status == 302) && hop.method == "POST")) {
          if (hop.method != "HEAD") hop.method = "GET";
          hop.body = {};
          // With the body gone these would describe content that is not sent.
          hop.headers.remove("Content-Type");
          hop.headers.remove("Content-Length");
        }
        continue;
      }
      HttpResponse response;
      response.statusCode = answer.status;
      response.reasonPhrase = answer.reason;
      response.headers = answer.headers;
      response.body = answer.body;
      response.request = current;
      response.url = url;
      response.redirects = redirects;
      if (answer.status < 200 || answer.status > 299) {
        throw HttpException(HttpException::Kind::badResponse,
                            QStringLiteral("Status code %1").arg(answer.status), answer.status, answer.body,
                            answer.headers, QString::fromLatin1(current.method), url);
      }
      // Still inside the try block, so an HttpException thrown while parsing would reach the
      // interceptors' onError like a network failure.
      if (current.responseType == ResponseType::json) response.json = parseJsonBody(response.body);
      result = std::move(response);
      break;
    }
  } catch (const HttpException& error) {
    // Only copied here, because co_await is not allowed in a catch handler. Exceptions of other
    // types pass by and reach the caller without onError.
    failure = error;
  }
  if (failure) {
    for (const auto& interceptor : chain) {
      // Runs in the order of adding. An interceptor that throws ends the loop, and its exception
      // takes the place of the original one.
      auto step = interceptor->onError(*failure, current);
      co_await std::move(step);
    }
    throw *failure;
  }
  // Past the try block: an exception from an onResponse goes straight to the caller, and no
  // onError is called for it.
  HttpResponse response = std::move(*result);
  for (const auto& interceptor : chain) {
    auto step = interceptor->onResponse(std::move(response));
    response = co_await std::move(step);
  }
  co_return response;
}

// Overwrites the method and path in the options. It is no coroutine itself but hands on the task
// of request(), whose frame owns the moved options; the other shorthands work the same way.
QCoro::Task<HttpResponse> HttpClient::get(QString path, RequestOptions options) {
  options.method = "GET";
  options.path = std::move(path);
  return request(std::move(options));
}

// The body argument replaces one set in the options, here and in put() and patch().
QCoro::Task<HttpResponse> HttpClient::post(QString path, RequestBody body, RequestOptions options) {
  options.method = "POST";
  options.path = std::move(path);
  options.body = std::move(body);
  return request(std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::put(QString path, RequestBody body, RequestOptions options) {
  options.method = "PUT";
  options.path = std::move(path);
  options.body = std::move(body);
  return request(std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::patch(QString path, RequestBody body, RequestOptions options) {
  options.method = "PATCH";
  options.path = std::move(path);
  options.body = std::move(body);
  return request(std::move(options));
}

// Has no body argument, but one set in the options is kept and sent.
QCoro::Task<HttpResponse> HttpClient::del(QString path, RequestOptions options) {
  options.method = "DELETE";
  options.path = std::move(path);
  return request(std::move(options));
}

#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/network/cancel_token.h"
#include "core/network/http_exception.h"
#include "core/network/http_headers.h"

class QNetworkAccessManager;

// Ordered key/value pairs of a query or a form. Values are texts, numbers, booleans,
// enumeration values (Q_ENUM) or lists (one pair per element).
using QueryParameters = QList<std::pair<QString, QVariant>>;

// (bytes done, total bytes or -1 when unknown)
using ProgressCallback = std::function<void(qint64, qint64)>;

struct MultipartFile {
  QString field;
  QString fileName;
  QByteArray contentType = "application/octet-stream";
  QByteArray data;   // used when filePath is empty
  QString filePath;  // streamed from disk when set
};

struct MultipartBody {
  QList<std::pair<QString, QString>> fields;
  QList<MultipartFile> files;
};

struct RequestBody {
  enum class Kind { none, form, json, multipart, bytes };

  Kind kind = Kind::none;
  QueryParameters form;
  QJsonValue json;
  MultipartBody multipart;
  QByteArray bytes;
  QByteArray contentType;  // bytes only; empty keeps the caller's Content-Type header

  static RequestBody fromForm(QueryParameters fields);
  static RequestBody fromJson(QJsonValue value);
  static RequestBody fromMultipart(MultipartBody body);
  static RequestBody fromBytes(QByteArray data, QByteArray contentType = {});
};

enum class ResponseType { json, bytes, plain };

struct RequestOptions {
  QByteArray method = "GET";
  // Empty: the client's base URL. Interceptors may change it.
  QString baseUrl;
  // Appended to the base URL; a path starting with "http:" or "https:" is the whole URL.
  QString path;
  QueryParameters queryParameters;
  HttpHeaders headers;
  RequestBody body;
  ResponseType responseType = ResponseType::json;
  // Unset: the client's value; zero: none.
  std::optional<std::chrono::milliseconds> connectTimeout;
  std::optional<std::chrono::milliseconds> receiveTimeout;
  std::optional<std::chrono::milliseconds> sendTimeout;
  // The longest the whole request (every redirect hop) may take, however steadily the
  // answer trickles in. Unset: the client's value, except for requests that stream
  // their answer to a sink or send a file body (their progress shows); zero: none.
  std::optional<std::chrono::milliseconds> deadline;
  // Flags and values for interceptors.
  QVariantMap extra;
  std::shared_ptr<CancelToken> cancelToken;
  ProgressCallback onSendProgress;
  // (bytes done, total or -1) of the final answer's body; redirect hops report nothing.
  ProgressCallback onReceiveProgress;
  int maxRedirects = 5;
  // Where the body of a 2xx answer goes as it arrives: it is never held in memory and
  // HttpResponse::body stays empty. Other answers are read as usual. A failed write
  // ends the request with an HttpException.
  QPointer<QIODevice> responseSink;

  bool flag(const QString& name) const { return extra.value(name).toBool(); }
  // The full request URL: base and path joined, query appended.
  QUrl uri() const;
};

struct HttpResponse {
  int statusCode = 0;
  QString reasonPhrase;
  HttpHeaders headers;
  QByteArray body;
  // ResponseType::json: the parsed body (Null when empty, Undefined when not JSON);
  // Undefined for the other types.
  QJsonValue json = QJsonValue(QJsonValue::Undefined);
  // The options of the request that got this answer (the last hop of a redirect).
  RequestOptions request;
  QUrl url;
  // Every redirect target followed, in order.
  QList<QUrl> redirects;

  QString text() const { return QString::fromUtf8(body); }
};

// A step of the client's chain. Each hook may wait; onRequest may throw HttpException
// to end the request. A redirect hop runs the request hooks again.
class Interceptor {
 public:
  virtual ~Interceptor() = default;
  virtual QCoro::Task<RequestOptions> onRequest(RequestOptions options);
  virtual QCoro::Task<HttpResponse> onResponse(HttpResponse response);
  // Sees every failure before the caller does; the failure then goes on unchanged.
  virtual QCoro::Task<> onError(HttpException error, RequestOptions options);
};

struct BaseOptions {
  QString baseUrl;
  HttpHeaders headers;
  std::optional<std::chrono::milliseconds> connectTimeout;
  std::optional<std::chrono::milliseconds> receiveTimeout;
  std::optional<std::chrono::milliseconds> sendTimeout;
  std::optional<std::chrono::milliseconds> deadline;
};

// An HTTP client with its own network access manager (no cookie jar, redirects followed
// by hand), base options and an ordered interceptor chain.
class HttpClient : public QObject {
  Q_OBJECT

 public:
  explicit HttpClient(BaseOptions options = {}, QObject* parent = nullptr);
  ~HttpClient() override;

  BaseOptions& options() { return options_; }
  const BaseOptions& options() const { return options_; }
  const QList<std::shared_ptr<Interceptor>>& interceptors() const { return interceptors_; }
  void addInterceptor(std::shared_ptr<Interceptor> interceptor);
  QNetworkAccessManager* networkAccessManager() const { return manager_; }

  // Throws HttpException for transport failures, time-outs, cancels and statuses
  // outside 200..299.
  QCoro::Task<HttpResponse> request(RequestOptions options);
  QCoro::Task<HttpResponse> get(QString path, RequestOptions options = {});
  QCoro::Task<HttpResponse> post(QString path, RequestBody body = {}, RequestOptions options = {});
  QCoro::Task<HttpResponse> put(QString path, RequestBody body = {}, RequestOptions options = {});
  QCoro::Task<HttpResponse> patch(QString path, RequestBody body = {}, RequestOptions options = {});
  QCoro::Task<HttpResponse> del(QString path, RequestOptions options = {});

  // Requests of every client of this process that have not ended yet.
  static int requestsInFlight();
  // Ends every request in flight in this process as cancelled with `reason`; the
  // tasks awaiting them go on with that failure on later turns of the event loop.
  static void cancelAll(const QString& reason);
  // cancelAll, again for requests started meanwhile, turning the event loop until no
  // request is in flight or `longest` has passed; true when none is. For the end of
  // the program (or of a test), where nothing else turns the loop.
  static bool endAll(const QString& reason, std::chrono::milliseconds longest);

  // base + path; every "//" after the scheme's ":/" becomes "/"; dot segments removed.
  static QString joinUrl(const QString& baseUrl, const QString& path);
  // key=value pairs joined by "&", every key and value percent-encoded.
  static QByteArray encodeParameters(const QueryParameters& parameters);
  // The text sent for one parameter value.
  static QString parameterText(const QVariant& value);

 private:
  BaseOptions options_;
  QList<std::shared_ptr<Interceptor>> interceptors_;
  QNetworkAccessManager* manager_;
};

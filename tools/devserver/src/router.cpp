/*
 * Turns HTTP requests into Call objects for the route handlers, and the handlers' results or
 * exceptions into answers. The registration methods wrap each handler so that a request goes
 * through dispatch, which runs handle and then encodes the answer. handle reads body and
 * parameters without the state lock, then holds it for authentication, the request log, injected
 * delays and failures, and the handler itself. Errors travel as ApiError exceptions up to handle,
 * where writeError turns them into JSON. finish() has to follow the last registration.
 */
#include "router.h"

#include "answer_encoding.h"
#include "state.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

// Builds the error and leaves the throw to the caller, as invalid() does; var_name tells the
// client which argument is meant.
ApiError missing(const QString& name) {
  return ApiError(400, QStringLiteral("REQUEST_VARIABLE_MISSING"), QStringLiteral("Missing '%1' argument").arg(name),
                  QJsonObject{{QStringLiteral("var_name"), name}});
}

ApiError invalid(const QString& name, const QString& what) {
  return ApiError(400, QStringLiteral("BAD_REQUEST"), QStringLiteral("%1 is not %2").arg(name, what),
                  QJsonObject{{QStringLiteral("var_name"), name}});
}

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// Headers the HTTP library adds to a request for its own use.
bool isInternalHeader(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// The request as the log shows it: credentials and passwords never appear.
QJsonObject logEntry(const httplib::Request& req, const Params& query, const QByteArray& body,
                     const QList<UploadedFile>& files, std::optional<qint64> userId) {
  QJsonObject headers;
  for (const auto& [name, value] : req.headers) {
    if (isInternalHeader(name)) continue;
    const QString key = text(name);
    // Header names are compared without regard to case, as HTTP defines them. When a header is
    // repeated, insert replaces the earlier value, so the log shows one of them.
    if (key.compare(QLatin1String("Authorization"), Qt::CaseInsensitive) == 0 ||
        key.compare(QLatin1String("X-CSRFToken"), Qt::CaseInsensitive) == 0) {
      headers.insert(key, QStringLiteral("[redacted]"));
    } else if (key.compare(QLatin1String("Cookie"), Qt::CaseInsensitive) == 0) {
      // Names stay and values go: "a=1; b=2" is logged as "a=[redacted]; b=[redacted]". The match
      // runs to the semicolon, so a value containing "=" is covered whole.
      static const QRegularExpression cookieValue(QStringLiteral("=[^;]*"));
      headers.insert(key, text(value).replace(cookieValue, QStringLiteral("=[redacted]")));
    } else {
      headers.insert(key, text(value));
    }
  }
  QJsonObject queryObject;
  // handle passes the parameters as they were before body fields were merged, so this holds the
  // URL's query alone.
  for (auto it = query.all().begin(); it != query.all().end(); ++it) queryObject.insert(it.key(), it.value());

  QString bodyText = QString::fromUtf8(body);
  static const QRegularExpression formPassword(QStringLiteral("(^|&)password=[^&]*"));
  static const QRegularExpression jsonPassword(QString::fromUtf8(R"("password"\s*:\s*"(?:[^"\\]|\\.)*")"));
  // The captured separator is put back: "a=1&password=x&b=2" becomes
  // "a=1&password=[redacted]&b=2". The JSON pattern steps over escaped quotes, so a password
  // containing \" is replaced up to its real closing quote.
  bodyText.replace(formPassword, QStringLiteral("\\1password=[redacted]"));
  bodyText.replace(jsonPassword, QString::fromUtf8(R"("password":"[redacted]")"));
  // Binary bodies (resumable upload chunks) are summarised.
  if (req.get_header_value("Content-Type").rfind("application/offset+octet-stream", 0) == 0) {
    bodyText = QStringLiteral("[%1 bytes]").arg(body.size());
  }
  if (!files.isEmpty()) {
    QStringList parts;
    for (const auto& f : files) parts << (f.filename.isEmpty() ? f.name : QStringLiteral("%1 (%2)").arg(f.name, f.filename));
    // File contents stay out of the log: a part "file" with the file name "a.png" gives
    // "[multipart: file (a.png)]".
    bodyText = QStringLiteral("[multipart: %1]").arg(parts.join(QStringLiteral(", ")));
  }
  QJsonObject entry{
      {QStringLiteral("method"), text(req.method)},
      {QStringLiteral("path"), text(req.path)},
      {QStringLiteral("query"), queryObject},
      {QStringLiteral("headers"), headers},
      {QStringLiteral("body"), bodyText},
      {QStringLiteral("user_id"), userId ? QJsonValue(*userId) : QJsonValue(QJsonValue::Null)},
  };
  return entry;
}

// The value of a cookie of the request's Cookie header, or an empty text.
QString requestCookie(const httplib::Request& req, const QString& name) {
  const QString header = text(req.get_header_value("Cookie"));
  for (const QString& part : header.split(QLatin1Char(';'))) {
    const QString piece = part.trimmed();
    // The "=" belongs to the prefix, so looking for "sid" doesn't find "sid2=x". The first
    // matching cookie wins, and its value may itself contain "=".
    if (piece.startsWith(name + QLatin1Char('='))) return piece.mid(name.size() + 1);
  }
  return {};
}

// Checks the web session cookie, and for changes the CSRF header; gives the user id.
qint64 authenticateSession(const World& world, const httplib::Request& req) {
  const QString sessionId = requestCookie(req, QStringLiteral("__Host-sessionid"));
  // An absent cookie skips the lookup and ends like an unknown session, with the same 401.
  const auto it = sessionId.isEmpty() ? world.webSessions.end() : world.webSessions.find(sessionId);
  if (it == world.webSessions.end()) {
    throw ApiError(401, QStringLiteral("UNAUTHORIZED"),
                   QStringLiteral("Not logged in: API authentication or user session required"));
  }
  if (req.method != "GET" && req.method != "HEAD") {
    const QString header = text(req.get_header_value("X-CSRFToken"));
    // GET and HEAD pass without a token. For other methods an empty header is refused before the
    // comparison, so it can't match a session whose stored token is empty.
    if (header.isEmpty() || header != it->second.csrfToken) {
      throw ApiError(403, QStringLiteral("CSRF_FAILED"), QStringLiteral("CSRF error: CSRF token missing or incorrect."));
    }
  }
  const User* user = world.user(it->second.userId);
  // A session can outlast its account, so the user is looked up for each request; a user who is
  // gone gets the same answer as a deactivated one.
  if (!user || !user->isActive) throw ApiError(401, QStringLiteral("USER_DEACTIVATED"), QStringLiteral("Account is deactivated"));
  return user->id;
}

// Checks "Authorization: Basic base64(email:api_key)" and gives the user id.
qint64 authenticate(const World& world, const httplib::Request& req) {
  const auto unauthorized = [](const QString& msg) {
    return ApiError(401, QStringLiteral("UNAUTHORIZED"), msg);
  };
  if (!req.has_header("Authorization")) {
    throw unauthorized(QStringLiteral("Not logged in: API authentication or user session required"));
  }
  const QString header = text(req.get_header_value("Authorization"));
  if (!header.startsWith(QLatin1String("Basic "), Qt::CaseInsensitive)) {
    throw unauthorized(QStringLiteral("This endpoint requires HTTP basic authentication."));
  }
  // mid(6) skips "Basic ". Decoding stops at invalid base64, which leaves colon at -1 below and
  // gives the same error as a text without a colon.
  const auto decoded = QByteArray::fromBase64Encoding(header.mid(6).trimmed().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  const int colon = decoded ? decoded.decoded.indexOf(':') : -1;
  if (colon < 0) throw unauthorized(QStringLiteral("Invalid authorization header for basic auth"));
  // The first colon divides the text: "a@x:k:1" gives the email "a@x" and the key "k:1".
  const QString email = QString::fromUtf8(decoded.decoded.left(colon));
  const QString key = QString::fromUtf8(decoded.decoded.mid(colon + 1));
  const User* user = world.userByEmail(email);
  // An unknown email and a wrong key get the same answer. The activity check follows, so a caller
  // learns that an account is deactivated only with its right key.
  if (!user || user->apiKey != key) throw ApiError(401, QStringLiteral("INVALID_API_KEY"), QStringLiteral("Invalid API key"));
  if (!user->isActive) throw ApiError(401, QStringLiteral("USER_DEACTIVATED"), QStringLiteral("Account is deactivated"));
  return user->id;
}

// Flattens the top-level members into text parameters, so handlers read JSON bodies and forms
// alike: {"a":{"b":1},"n":5} gives a as {"b":1} and n as 5. A null member is skipped and counts as
// absent. Anything but an object at the top is refused as malformed.
void readJsonBody(const QByteArray& body, Params& params) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) throw ApiError::badRequest(QStringLiteral("Malformed JSON"));
  const QJsonObject object = doc.object();
  for (auto it = object.begin(); it != object.end(); ++it) {
    const QJsonValue v = it.value();
    if (v.isString()) {
      params.set(it.key(), v.toString());
    } else if (v.isObject()) {
      params.set(it.key(), QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)));
    } else if (v.isArray()) {
      params.set(it.key(), QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)));
    } else if (!v.isNull()) {
      // Numbers and booleans: their JSON text, through a one-element array.
      const QByteArray inArray = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
      // For 5 the array's text is "[5]", three characters, and mid(1, 1) leaves "5".
      params.set(it.key(), QString::fromUtf8(inArray.mid(1, inArray.size() - 2)));
    }
  }
}

}  // namespace

// Params

QString Params::str(const QString& name) const {
  // Only an absent argument is an error; one that is present but empty comes back as an empty
  // text.
  if (!values_.contains(name)) throw missing(name);
  return values_.value(name);
}

std::optional<QString> Params::optStr(const QString& name) const {
  if (!values_.contains(name)) return std::nullopt;
  return values_.value(name);
}

qint64 Params::integer(const QString& name) const {
  const auto value = optInteger(name);
  if (!value) throw missing(name);
  return *value;
}

// Absent gives nullopt, but a present value that doesn't parse throws: "", "1.5" and numbers
// beyond 64 bits are all refused. Spaces around the number are accepted. integer() builds on this
// and turns absent into the missing-argument error.
std::optional<qint64> Params::optInteger(const QString& name) const {
  if (!values_.contains(name)) return std::nullopt;
  bool ok = false;
  const qint64 value = values_.value(name).trimmed().toLongLong(&ok);
  if (!ok) throw invalid(name, QStringLiteral("an integer"));
  return value;
}

// The fallback stands in for an absent argument only. " TRUE " is accepted after trimming and
// lowering, while "1" or an empty text throws.
bool Params::boolean(const QString& name, bool fallback) const {
  if (!values_.contains(name)) return fallback;
  const QString value = values_.value(name).trimmed().toLower();
  if (value == QLatin1String("true")) return true;
  if (value == QLatin1String("false")) return false;
  throw invalid(name, QStringLiteral("a boolean"));
}

QJsonValue Params::json(const QString& name) const {
  const auto value = optJson(name);
  if (!value) throw missing(name);
  return *value;
}

// A literal null is a present value and comes back as a JSON null, unlike an absent argument,
// which gives nullopt.
std::optional<QJsonValue> Params::optJson(const QString& name) const {
  if (!values_.contains(name)) return std::nullopt;
  // Wrapped in an array so that scalars parse too.
  QJsonParseError error{};
  const QByteArray wrapped = "[" + values_.value(name).toUtf8() + "]";
  const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
  // The size check refuses what the wrapping would let through: an empty text becomes "[]" with no
  // element, and "1,2" becomes "[1,2]" with two.
  if (error.error != QJsonParseError::NoError || doc.array().size() != 1) {
    throw ApiError::badRequest(QStringLiteral("Argument \"%1\" is not valid JSON.").arg(name));
  }
  return doc.array().first();
}

// Splits at "&" and then at the first "=", so "a=b=c" gives a the value "b=c" and a bare "flag"
// gets an empty value. When a name is repeated, the last value stays.
QMap<QString, QString> Params::parseForm(const QByteArray& text) {
  QMap<QString, QString> out;
  for (const QByteArray& pair : text.split('&')) {
    if (pair.isEmpty()) continue;
    const int eq = pair.indexOf('=');
    QByteArray key = eq < 0 ? pair : pair.left(eq);
    QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
    // Plus signs must be replaced before percent decoding, or an encoded plus would turn into a
    // space: "a%2Bb+c" has to give "a+b c".
    key.replace('+', ' ');
    value.replace('+', ' ');
    out.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(key)), QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
  }
  return out;
}

// Call

qint64 Call::user() const {
  // handle sets the id for User and Session routes. Calling this from a Public or Control route is
  // a mistake in the server, hence a 500 rather than a 401.
  if (!userId) throw ApiError(500, QStringLiteral("BAD_REQUEST"), QStringLiteral("Route has no authorized user"));
  return *userId;
}

QString Call::baseUrl() const { return options.origin(); }

QString Call::header(const char* name) const { return text(req.get_header_value(name)); }

void Call::success(const QJsonObject& fields) {
  QJsonObject body = fields;
  // Inserted after the caller's fields, so a field named "result" or "msg" is overwritten.
  body.insert(QStringLiteral("result"), QStringLiteral("success"));
  body.insert(QStringLiteral("msg"), QString());
  json(200, body);
}

void Call::json(int status, const QJsonObject& body) {
  res.status = status;
  const QByteArray bytes = compact(body);
  res.set_content(bytes.constData(), size_t(bytes.size()), "application/json");
}

void Call::raw(int status, const QByteArray& bytes, const char* contentType) {
  res.status = status;
  res.set_content(bytes.constData(), size_t(bytes.size()), contentType);
}

void Call::dropConnection() {
  // Headers promise a body that never comes whole: they go at once, half of the body a
  // moment later, then the library closes the connection. Qt may take an early answer's
  // headers before it marks the request as sent; a close that followed them directly would
  // then look like a stale connection, and the request would be sent again in silence.
  static constexpr size_t kPromised = 1024;
  static constexpr auto kPause = std::chrono::milliseconds(250);
  res.status = 200;
  // The library calls this while it writes the answer, after handle has returned, so the pause
  // doesn't hold the state lock. The first call has offset 0 and writes 512 of the 1024 promised
  // bytes; returning false then aborts the answer.
  res.set_content_provider(kPromised, "application/json", [](size_t offset, size_t, httplib::DataSink& sink) {
    if (offset > 0) return false;
    std::this_thread::sleep_for(kPause);
    static const std::string part(kPromised / 2, ' ');
    sink.write(part.data(), part.size());
    return false;
  });
}

void writeError(httplib::Response& res, const ApiError& error) {
  // The extra fields go in first, so they can't replace result, msg or code.
  QJsonObject body = error.extra;
  body.insert(QStringLiteral("result"), QStringLiteral("error"));
  body.insert(QStringLiteral("msg"), error.msg);
  body.insert(QStringLiteral("code"), error.code);
  res.status = error.status;
  const QByteArray bytes = compact(body);
  res.set_content(bytes.constData(), size_t(bytes.size()), "application/json");
  // HTTP requires a 401 to name the authentication scheme it expects.
  if (error.status == 401) res.set_header("WWW-Authenticate", "Basic realm=\"zulip\"");
}

// Router

Router::Router(httplib::Server& http, State& state, const ServerOptions& options)
    : http_(http), state_(state), options_(options) {}

// Registers one handler under two roots: "/x" answers at "/api/v1/x" with an API key and at
// "/json/x" with the web session. The handler is copied first and moved second; the other order
// would register an empty one.
void Router::api(Method method, const std::string& path, RouteHandler handler) {
  add(method, "/api/v1" + path, Access::User, handler);
  add(method, "/json" + path, Access::Session, std::move(handler));
}

// Both roots again, but without authentication: the call has no user id, so the handler must not
// call user().
void Router::publicApi(Method method, const std::string& path, RouteHandler handler) {
  add(method, "/api/v1" + path, Access::Public, handler);
  add(method, "/json" + path, Access::Public, std::move(handler));
}

// Control access skips authentication, the request log and the injected delays, failures and
// holds, so these routes still answer while other paths are made to fail.
void Router::control(Method method, const std::string& path, RouteHandler handler) {
  add(method, "/devserver" + path, Access::Control, std::move(handler));
}

void Router::plain(Method method, const std::string& path, RouteHandler handler) {
  add(method, path, Access::Public, std::move(handler));
}

// Takes the full path, without a root in front. Outside "/api/v1/" handle also accepts the web
// session for such a route.
void Router::authorized(Method method, const std::string& path, RouteHandler handler) {
  add(method, path, Access::User, std::move(handler));
}

void Router::add(Method method, const std::string& fullPath, Access access, RouteHandler handler) {
  // Patterns are kept whatever their method, so that the fallback in finish() can tell a wrong
  // method from an unknown path.
  known_.emplace_back(fullPath);
  // The library stores the callbacks as copyable functions, so the copies share one handler
  // through this pointer. They also capture this: the router must stay in place for as long as the
  // server handles requests.
  auto shared = std::make_shared<RouteHandler>(std::move(handler));
  auto withBody = [this, access, shared](const httplib::Request& req, httplib::Response& res,
                                         const httplib::ContentReader& reader) {
    dispatch(access, *shared, req, res, &reader);
  };
  switch (method) {
    case Method::Get:
      // The library offers no content reader for GET; the null pointer makes handle take req.body
      // instead.
      http_.Get(fullPath, [this, access, shared](const httplib::Request& req, httplib::Response& res) {
        dispatch(access, *shared, req, res, nullptr);
      });
      break;
    case Method::Post: http_.Post(fullPath, withBody); break;
    case Method::Put: http_.Put(fullPath, withBody); break;
    case Method::Patch: http_.Patch(fullPath, withBody); break;
    case Method::Delete: http_.Delete(fullPath, withBody); break;
  }
}

void Router::finish() {
  auto fallback = [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader) {
    const auto handler = [this](Call& call) {
      for (const auto& pattern : known_) {
        // The routes registered earlier had their chance first, so a path that matches here was
        // asked for with a method it doesn't have: a PUT to a path registered only for GET gives
        // 405, an unknown path 404.
        if (std::regex_match(call.req.path, pattern)) {
          throw ApiError(405, QStringLiteral("BAD_REQUEST"), QStringLiteral("Method Not Allowed"));
        }
      }
      throw ApiError(404, QStringLiteral("BAD_REQUEST"), QStringLiteral("Not Found"));
    };
    // Going through dispatch gives unmatched requests the same treatment as public routes: they
    // are logged, and an injected delay or failure works on a path that has no route.
    dispatch(Access::Public, handler, req, res, reader);
  };
  const std::string any = ".*";
  http_.Get(any, [fallback](const httplib::Request& req, httplib::Response& res) { fallback(req, res, nullptr); });
  auto withBody = [fallback](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    fallback(req, res, &reader);
  };
  http_.Post(any, withBody);
  http_.Put(any, withBody);
  http_.Patch(any, withBody);
  http_.Delete(any, withBody);
}

void Router::dispatch(Access access, const RouteHandler& handler, const httplib::Request& req, httplib::Response& res,
                      const httplib::ContentReader* reader) {
  handle(access, handler, req, res, reader);
  // handle has returned and released the state lock by now, so encoding doesn't hold up other
  // requests. Errors are already written as answers and pass through here too.
  answer_encoding::encode(req, res);
}

void Router::handle(Access access, const RouteHandler& handler, const httplib::Request& req, httplib::Response& res,
                    const httplib::ContentReader* reader) {
  // Not locked yet: reading the body can take as long as the client likes, and other requests must
  // go on meanwhile. The Call gets the lock as well, so that a handler can wait on the state's
  // condition variable.
  std::unique_lock<std::mutex> lock(state_.mutex, std::defer_lock);
  Call call{req, res, state_, options_, lock, {}, {}, {}, std::nullopt};
  Params query;
  try {
    for (const auto& [name, value] : req.params) query.set(text(name), text(value));
    // The query is kept apart for the log, while call.params also takes in the body's fields
    // below.
    call.params = query;
    if (reader && req.is_multipart_form_data()) {
      (*reader)(
          [&](const httplib::MultipartFormData& part) {
            // Each part starts as an uploaded file with empty content; the second callback appends
            // its data, which belongs to the part begun last and may come in several pieces.
            call.files.append(UploadedFile{text(part.name), text(part.filename), text(part.content_type), {}});
            return true;
          },
          [&](const char* data, size_t length) {
            call.files.last().content.append(data, qsizetype(length));
            return true;
          });
      for (auto it = call.files.begin(); it != call.files.end();) {
        // A part without a file name is an ordinary form field, so it moves to the parameters.
        // erase returns the next element, hence no increment in that branch.
        if (it->filename.isEmpty()) {
          call.params.set(it->name, QString::fromUtf8(it->content));
          it = call.files.erase(it);
        } else {
          ++it;
        }
      }
    } else if (reader) {
      (*reader)([&](const char* data, size_t length) {
        call.body.append(data, qsizetype(length));
        return true;
      });
    } else {
      call.body = QByteArray::fromStdString(req.body);
    }
    const std::string contentType = req.get_header_value("Content-Type");
    if (contentType.rfind("application/x-www-form-urlencoded", 0) == 0) {
      const auto form = Params::parseForm(call.body);
      for (auto it = form.begin(); it != form.end(); ++it) call.params.set(it.key(), it.value());
    } else if (contentType.rfind("application/json", 0) == 0 && !call.body.trimmed().isEmpty()) {
      readJsonBody(call.body, call.params);
    }
  } catch (const ApiError& error) {
    // Malformed JSON ends here with a 400, before authentication and before the request is
    // recorded.
    writeError(res, error);
    return;
  }

  // Held from here until return, except during waits, so handlers see and change the state one at
  // a time.
  lock.lock();
  // The path check also leaves out requests under "/devserver/" that don't have Control access,
  // such as an unknown path answered by the fallback.
  const bool logged = access != Access::Control && req.path.rfind("/devserver/", 0) != 0;
  try {
    if (access == Access::User || access == Access::Session) {
      try {
        // Paths outside the REST roots (extension API, uploads) also take the web session, as "/json" does.
        const bool sessionOutsideApi = access == Access::User && req.path.rfind("/api/v1/", 0) != 0 &&
                                       !req.has_header("Authorization") &&
                                       !requestCookie(req, QStringLiteral("__Host-sessionid")).isEmpty();
        // A Session route takes the cookie alone. A User route outside "/api/v1/" takes it when
        // the cookie is there and no Authorization header is; with the header, or with neither,
        // authenticate decides and a missing header gives 401.
        call.userId = access == Access::User && !sessionOutsideApi ? authenticate(state_.world, req)
                                                                   : authenticateSession(state_.world, req);
      } catch (const ApiError&) {
        // A refused request is recorded here without a user; the rethrow skips the recording
        // below, so it appears once.
        if (logged) state_.recordRequest(logEntry(req, query, call.body, call.files, std::nullopt));
        throw;
      }
    }
    if (logged) state_.recordRequest(logEntry(req, query, call.body, call.files, call.userId));
    if (access != Access::Control) {
      // An entry for method and path, such as "GET /json/x", goes before one for the path alone.
      // The query is not part of the key.
      auto delay = state_.pathDelays.find(text(req.method) + QLatin1Char(' ') + text(req.path));
      if (delay == state_.pathDelays.end()) delay = state_.pathDelays.find(text(req.path));
      // The duration is read before the wait. The iterator must not be used after it, since
      // another request may change the map while the lock is free.
      if (delay != state_.pathDelays.end() && delay->second > 0) {
        // The lock is released while the answer waits.
        state_.changed.wait_for(lock, std::chrono::milliseconds(delay->second), [&] { return state_.stopping; });
      }
      auto failure = state_.pathFailures.find(text(req.method) + QLatin1Char(' ') + text(req.path));
      if (failure == state_.pathFailures.end()) failure = state_.pathFailures.find(text(req.path));
      if (failure != state_.pathFailures.end() && failure->second > 0) {
        // Counts down the failures left: with 2, two requests fail and the entry is then erased,
        // so the third goes through. The throw comes before the handler, so a failed request
        // changes nothing there.
        if (--failure->second == 0) state_.pathFailures.erase(failure);
        throw ApiError(500, QStringLiteral("INTERNAL_SERVER_ERROR"), QStringLiteral("Injected failure"));
      }
    }
    // If the handler releases the lock it must hold it again on return, because the lookup and
    // wait below rely on it.
    handler(call);
    if (access != Access::Control) {
      auto hold = state_.pathHolds.find(text(req.method) + QLatin1Char(' ') + text(req.path));
      if (hold == state_.pathHolds.end()) hold = state_.pathHolds.find(text(req.path));
      if (hold != state_.pathHolds.end() && hold->second > 0) {
        // Unlike a delay, a hold comes after the handler: its changes are already visible to other
        // requests while this client still waits for the answer. If the handler throws, there is
        // no hold.
        state_.changed.wait_for(lock, std::chrono::milliseconds(hold->second), [&] { return state_.stopping; });
      }
    }
  } catch (const ApiError& error) {
    // Replaces the body a handler may have set before throwing. Changes it already made to the
    // state are not rolled back.
    writeError(res, error);
  } catch (const std::exception& e) {
    // Other exceptions, such as the std::invalid_argument for an unknown user in a live event,
    // become a plain 500 if the handler lets them through; their text goes to standard error and
    // not to the client.
    std::fprintf(stderr, "devserver: %s %s failed: %s\n", req.method.c_str(), req.path.c_str(), e.what());
    writeError(res, ApiError(500, QStringLiteral("BAD_REQUEST"), QStringLiteral("Internal server error")));
  }
}

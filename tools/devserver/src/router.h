#pragma once

// Routing for the development server: every route handler gets a `Call` with
// the parsed parameters, the authenticated user and the state lock held, and
// answers with `success(...)` or by throwing `ApiError`.

#include <httplib.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class State;
struct ServerOptions;

// An error answer in the chat server's shape: {"result":"error","msg":…,"code":…}.
struct ApiError : std::runtime_error {
  ApiError(int status, QString code, QString msg, QJsonObject extra = {})
      : std::runtime_error(msg.toStdString()),
        status(status),
        code(std::move(code)),
        msg(std::move(msg)),
        extra(std::move(extra)) {}
  int status;
  QString code;
  QString msg;
  QJsonObject extra;

  static ApiError badRequest(const QString& msg) { return ApiError(400, QStringLiteral("BAD_REQUEST"), msg); }
};

// One part of a multipart body.
struct UploadedFile {
  QString name;
  QString filename;
  QString contentType;
  QByteArray content;
};

// Request parameters: the query string merged with a form, JSON or multipart body.
// JSON-valued parameters arrive as JSON text (a JSON body's non-text values are
// kept as their compact JSON text), as the chat server accepts them.
class Params {
 public:
  void set(const QString& name, const QString& value) { values_.insert(name, value); }
  bool has(const QString& name) const { return values_.contains(name); }
  const QMap<QString, QString>& all() const { return values_; }

  QString str(const QString& name) const;
  std::optional<QString> optStr(const QString& name) const;
  qint64 integer(const QString& name) const;
  std::optional<qint64> optInteger(const QString& name) const;
  bool boolean(const QString& name, bool fallback) const;
  // The parameter's JSON value; 400 when absent or not valid JSON.
  QJsonValue json(const QString& name) const;
  std::optional<QJsonValue> optJson(const QString& name) const;

  // Parses "a=1&b=2" (form encoding: "+" is a blank).
  static QMap<QString, QString> parseForm(const QByteArray& text);

 private:
  QMap<QString, QString> values_;
};

enum class Method { Get, Post, Put, Patch, Delete };

struct Call {
  const httplib::Request& req;
  httplib::Response& res;
  State& state;
  const ServerOptions& options;
  std::unique_lock<std::mutex>& lock;  // the state lock, held while the handler runs
  Params params;
  QList<UploadedFile> files;
  QByteArray body;
  std::optional<qint64> userId;  // the authenticated user of an /api/v1 call

  qint64 user() const;  // the authenticated user id (routes with authorization only)
  // "http://127.0.0.1:PORT" as the client reached us.
  QString baseUrl() const;
  QString header(const char* name) const;
  // Answers 200 with {"result":"success","msg":"", ...fields}.
  void success(const QJsonObject& fields = {});
  void json(int status, const QJsonObject& body);
  void raw(int status, const QByteArray& body, const char* contentType);
  // The connection is closed before the answer is complete: the status line and
  // headers arrive, then half of the body, never the rest.
  void dropConnection();
};

using RouteHandler = std::function<void(Call&)>;

class Router {
 public:
  Router(httplib::Server& http, State& state, const ServerOptions& options);

  // Under "/api/v1", with HTTP Basic authorization (email:api_key), and under
  // "/json" with a web session cookie (non-GET calls need the CSRF header).
  void api(Method method, const std::string& path, RouteHandler handler);
  // Under "/api/v1" and "/json", without authorization.
  void publicApi(Method method, const std::string& path, RouteHandler handler);
  // Test control under "/devserver", without authorization; not recorded in the request log.
  void control(Method method, const std::string& path, RouteHandler handler);
  // Any other path (static files), without authorization.
  void plain(Method method, const std::string& path, RouteHandler handler);
  // Any other path, with HTTP Basic authorization or the web session cookie (non-GET
  // calls need the CSRF header).
  void authorized(Method method, const std::string& path, RouteHandler handler);

  // Registers the fallbacks: 405 for a known path with another method, 404 otherwise.
  void finish();

 private:
  enum class Access { User, Session, Public, Control };
  void add(Method method, const std::string& fullPath, Access access, RouteHandler handler);
  // Runs the handler, then encodes its answer as the client accepts.
  void dispatch(Access access, const RouteHandler& handler, const httplib::Request& req,
                httplib::Response& res, const httplib::ContentReader* reader);
  void handle(Access access, const RouteHandler& handler, const httplib::Request& req,
              httplib::Response& res, const httplib::ContentReader* reader);

  httplib::Server& http_;
  State& state_;
  const ServerOptions& options_;
  std::vector<std::regex> known_;
};

// The error shape with the given status.
void writeError(httplib::Response& res, const ApiError& error);

// Route registration, one function per API area.
void registerAuthRoutes(Router& router);
void registerUserRoutes(Router& router);
void registerChannelRoutes(Router& router);
void registerEventRoutes(Router& router);
void registerStaticRoutes(Router& router);
void registerControlRoutes(Router& router);
void registerTestHttpRoutes(Router& router);
void registerLiveEventRoutes(Router& router);
void registerMessageRoutes(Router& router);
void registerUploadRoutes(Router& router);
void registerExtensionRoutes(Router& router);
void registerDraftRoutes(Router& router);
void registerWebLoginRoutes(Router& router);
void registerFixtureGeneratorRoutes(Router& router);
void registerUpdateRoutes(Router& router);
void registerMeetRoutes(Router& router);

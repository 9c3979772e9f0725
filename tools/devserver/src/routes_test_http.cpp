// Control routes for HTTP client tests: an echo of the request as received, and
// redirects to any address.

#include "router.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// Both handlers take their options from the request's own parameters, so a client test chooses the
// behavior it needs in the call itself. The echo collects the request into one JSON object and
// sends it either whole or through a content provider that keeps running after the handler has
// returned. The redirect only sets a Location header and a status with an empty body. Both are
// registered for the same five methods.
QString text(const std::string& s) { return QString::fromStdString(s); }

// Answers {"method", "target", "path", "query", "headers", "form", "body", "files"};
// "delay_ms" waits first (without the state lock), "status" sets the answer's status,
// "trickle_ms" sends the answer one byte at a time with that pause before each.
void echo(Call& call) {
  const qint64 delay = call.params.optInteger(QStringLiteral("delay_ms")).value_or(0);
  if (delay > 0) {
    // Sleeping with the lock held would stall every other request that needs it. It is taken again
    // before the handler goes on, so the rest runs under the lock as before.
    call.lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    call.lock.lock();
  }
  QJsonObject query;
  // Inserting replaces an earlier value, so a query name given twice appears once, with the last
  // value.
  for (const auto& [name, value] : call.req.params) query.insert(text(name), text(value));
  QJsonObject headers;
  for (const auto& [name, value] : call.req.headers) {
    // Names are lowered so that tests need not care about the client's spelling, and repeated
    // headers are joined with a newline: "X-A: 1" and "x-a: 2" become "x-a" with "1\n2". An empty
    // earlier value leaves no line of its own.
    const QString key = text(name).toLower();
    const QString previous = headers.value(key).toString();
    headers.insert(key, previous.isEmpty() ? text(value) : previous + QLatin1Char('\n') + text(value));
  }
  QJsonObject form;
  // rfind with position 0 is a prefix test, so a type followed by "; charset=utf-8" still counts
  // as a form.
  if (call.req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
    const auto fields = Params::parseForm(call.body);
    for (auto it = fields.begin(); it != fields.end(); ++it) form.insert(it.key(), it.value());
  }
  QJsonArray files;
  for (const auto& file : call.files) {
    // Content is decoded as UTF-8 and invalid bytes become replacement characters, so binary
    // uploads do not come back byte for byte.
    files.append(QJsonObject{{QStringLiteral("name"), file.name},
                             {QStringLiteral("filename"), file.filename},
                             {QStringLiteral("content_type"), file.contentType},
                             {QStringLiteral("content"), QString::fromUtf8(file.content)}});
  }
  QJsonObject fields;
  for (auto it = call.params.all().begin(); it != call.params.all().end(); ++it) {
    // What remains are parameters found in neither the query nor the urlencoded form. The test is
    // by name alone, so a name already listed there is left out here even if its value differs.
    if (!query.contains(it.key()) && !form.contains(it.key())) fields.insert(it.key(), it.value());
  }
  const int status = int(call.params.optInteger(QStringLiteral("status")).value_or(200));
  const QJsonObject answer{{QStringLiteral("method"), text(call.req.method)},
                                {QStringLiteral("target"), text(call.req.target)},
                                {QStringLiteral("path"), text(call.req.path)},
                                {QStringLiteral("query"), query},
                                {QStringLiteral("headers"), headers},
                                {QStringLiteral("form"), form},
                                {QStringLiteral("fields"), fields},
                                {QStringLiteral("body"), QString::fromUtf8(call.body)},
                                {QStringLiteral("files"), files}};
  const qint64 trickle = call.params.optInteger(QStringLiteral("trickle_ms")).value_or(0);
  if (trickle <= 0) {
    call.json(status, answer);
    return;
  }
  // The provider runs after this function has returned, so the lambda shares ownership of the
  // bytes; a reference to a local array would dangle.
  auto bytes = std::make_shared<QByteArray>(QJsonDocument(answer).toJson(QJsonDocument::Compact));
  call.res.status = status;
  // The full length is announced up front, and the provider is called again with a growing offset
  // until that many bytes are sent. A 200-byte answer with a 10 ms pause therefore takes about two
  // seconds.
  call.res.set_content_provider(size_t(bytes->size()), "application/json",
                                [bytes, trickle](size_t offset, size_t, httplib::DataSink& sink) {
                                  std::this_thread::sleep_for(std::chrono::milliseconds(trickle));
                                  return sink.write(bytes->constData() + offset, 1);
                                });
}

// "to": the Location, this very address when absent; "status": 301, 302, 303, 307 or
// 308 (302 when absent).
void redirect(Call& call) {
  // The target includes the query string, so without "to" the repeated request carries the same
  // options and is redirected again, until the client's own limit stops it.
  const QString to = call.params.optStr(QStringLiteral("to")).value_or(text(call.req.target));
  const int status = int(call.params.optInteger(QStringLiteral("status")).value_or(302));
  call.res.set_header("Location", to.toStdString());
  call.raw(status, QByteArray(), "text/plain");
}

}  // namespace

void registerTestHttpRoutes(Router& router) {
  // With all five methods on both routes, a redirect that leads to the echo shows in "method"
  // whether the client kept or changed its method.
  for (Method method : {Method::Get, Method::Post, Method::Put, Method::Patch, Method::Delete}) {
    router.control(method, "/echo", echo);
    router.control(method, "/redirect", redirect);
  }
}

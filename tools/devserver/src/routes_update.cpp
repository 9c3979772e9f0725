// The update host: files of --update-root served under "/korvane_tavrel/" without
// authorization, and a control call that stalls the next bundle transfers.

#include "router.h"
#include "state.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// GET /korvane_tavrel/NAME: the file; "?chunked=1" sends it without a length.
void updateFile(Call& call) {
  const QString name = QString::fromStdString(call.req.matches[1].str());
  if (call.options.updateRoot.isEmpty() || name.startsWith(QLatin1Char('.'))) {
    throw ApiError(404, QStringLiteral("BAD_REQUEST"), QStringLiteral("Not Found"));
  }
  QFile file(QDir(call.options.updateRoot).filePath(name));
  if (!file.open(QIODevice::ReadOnly)) throw ApiError(404, QStringLiteral("BAD_REQUEST"), QStringLiteral("Not Found"));
  auto bytes = std::make_shared<QByteArray>(file.readAll());
  const char* type = name.endsWith(QLatin1String(".json")) ? "application/json"
                     : name.endsWith(QLatin1String(".zip")) ? "application/zip"
                                                             : "text/plain";
  call.res.status = 200;
  if (call.state.updateStalls > 0 && name.endsWith(QLatin1String(".zip"))) {
    --call.state.updateStalls;
    // Headers, then not a byte for a few seconds, then the connection closes.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    call.res.set_content_provider(size_t(bytes->size()), type, [until](size_t, size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return sink.is_writable() && std::chrono::steady_clock::now() < until;
    });
    return;
  }
  if (call.req.get_param_value("chunked") == "1") {
    call.res.set_chunked_content_provider(type, [bytes](size_t offset, httplib::DataSink& sink) {
      if (offset >= size_t(bytes->size())) {
        sink.done();
        return true;
      }
      const size_t length = std::min<size_t>(64 * 1024, size_t(bytes->size()) - offset);
      return sink.write(bytes->constData() + offset, length);
    });
    return;
  }
  call.raw(200, *bytes, type);
}

// POST /devserver/update/stall {"count": N}: the next N bundle (".zip") transfers stall.
void stallTransfers(Call& call) {
  call.state.updateStalls = int(call.params.optInteger(QStringLiteral("count")).value_or(1));
  call.success();
}

}  // namespace

void registerUpdateRoutes(Router& router) {
  router.plain(Method::Get, "/korvane_tavrel/([A-Za-z0-9._-]+)", updateFile);
  router.control(Method::Post, "/update/stall", stallTransfers);
}

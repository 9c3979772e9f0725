// The update host: files of --update-root served under "/korvane_tavrel/" without
// authorization ("NAME.sig", unless published, is NAME's Ed25519 signature made with
// the test key), and a control call that stalls the next bundle transfers.

#include "router.h"
#include "state.h"

#include <QDir>
#include <QFile>

#include <openssl/evp.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// The test signing key (raw Ed25519 seed); its public half is the build's default
// TAVREL_UPDATE_PUBLIC_KEY.
constexpr char kTestSigningSeed[] = "f54c4992fa4833443914294828af2bba7e8b446f5f8cba2ce5d8771a263747b1";

QByteArray testSignature(const QByteArray& data) {
  const QByteArray seed = QByteArray::fromHex(kTestSigningSeed);
  EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                               reinterpret_cast<const unsigned char*>(seed.constData()), 32);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  QByteArray signature(64, '\0');
  size_t length = 64;
  const bool made = key && context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key) == 1 &&
                    EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                                   reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) == 1;
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
  return made ? signature.toBase64() + '\n' : QByteArray();
}

// GET /korvane_tavrel/NAME: the file; "?chunked=1" sends it without a length.
void updateFile(Call& call) {
  const QString name = QString::fromStdString(call.req.matches[1].str());
  if (call.options.updateRoot.isEmpty() || name.startsWith(QLatin1Char('.'))) {
    throw ApiError(404, QStringLiteral("BAD_REQUEST"), QStringLiteral("Not Found"));
  }
  QFile file(QDir(call.options.updateRoot).filePath(name));
  if (!file.exists() && name.endsWith(QLatin1String(".sig"))) {
    QFile signedFile(QDir(call.options.updateRoot).filePath(name.chopped(4)));
    if (!signedFile.open(QIODevice::ReadOnly)) throw ApiError(404, QStringLiteral("BAD_REQUEST"), QStringLiteral("Not Found"));
    call.raw(200, testSignature(signedFile.readAll()), "text/plain");
    return;
  }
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

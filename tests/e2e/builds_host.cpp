/*
 * Runs a development server of its own over TLS that serves a build index from a temporary
 * directory, and points the program's update host at it for the lifetime of the object. The index
 * and its checksum are written before the server starts, and the address is switched last, when
 * the port is known. To see whether a file was fetched, take mark() before the action and pass it
 * to fetched() after it.
 */
#include "e2e/builds_host.h"

#include "app_version.h"
#include "core/config/update_host.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace e2e {
namespace {

// The search path as the test started: the walk hides programs from the program, but the
// certificates are made with openssl.
const QByteArray kStartPath = qgetenv("PATH");

// PATH belongs to the whole process, so the starting value is put in only while the certificates
// are made, and the hidden one comes back before anything else runs.
std::unique_ptr<testing_support::TestCertificates> makeCertificates() {
  const QByteArray hidden = qgetenv("PATH");
  qputenv("PATH", kStartPath);
  auto made = std::make_unique<testing_support::TestCertificates>();
  qputenv("PATH", hidden);
  return made;
}

}  // namespace

BuildsHost::BuildsHost() : certificates_(makeCertificates()) {
  certificates_->trustInThisProcess();
  // Both channels name the running version as the latest.
  const QJsonObject latest{{"version", QStringLiteral(TAVREL_VERSION " (stable)")},
                           {"short_version", TAVREL_VERSION},
                           {"linux", QJsonObject{{"url", ""}}}};
  const auto release = [](const QString& version) {
    return QJsonObject{{"version", version + " (walk)"}, {"short_version", version}, {"linux", QJsonObject{{"url", ""}}}};
  };
  const QString minimum = QStringLiteral("0.0.1");
  const QJsonObject index{
      {"spec", QJsonObject{{"schema_version", "1"}}},
      {"policy", QJsonObject{{"update", QJsonObject{{"min_version", QJsonObject{{"min_stable", minimum},
                                                                                 {"min_short_stable", minimum},
                                                                                 {"min_dev", minimum},
                                                                                 {"min_short_dev", minimum}}}}}}},
      {"latest", QJsonObject{{"stable", latest}, {"dev", latest}}},
      {"versions", QJsonObject{{"stable", QJsonArray{release(TAVREL_VERSION), release("0.0.9")}}, {"dev", QJsonArray{release("0.2.0")}}}}};
  // The file and its checksum are made from these same bytes; serializing twice could let them
  // differ.
  const QByteArray bytes = QJsonDocument(index).toJson(QJsonDocument::Compact);
  write("tavrel-index.json", bytes);
  // The line has the form sha256sum writes: hex digest, two spaces, file name.
  write("tavrel-index.json.sha256", QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + "  tavrel-index.json\n");
  testing_support::DevServer::Options options;
  options.extraArguments = {"--tls-cert", certificates_->serverCertPath(), "--tls-key", certificates_->serverKeyPath(),
                            "--update-root", root_.path()};
  server_ = std::make_unique<testing_support::DevServer>(options);
  // Saved before the switch, for the destructor to put back.
  saved_ = UpdateHost::baseUrl();
  UpdateHost::setBaseUrl(QStringLiteral("https://127.0.0.1:%1").arg(server_->port()));
}

BuildsHost::~BuildsHost() { UpdateHost::setBaseUrl(saved_); }

bool BuildsHost::fetched(qsizetype since, const QString& name) const {
  const QJsonArray all = server_->requests();
  // The mark is the length of the request log, so with a mark of 12 the search starts at the
  // thirteenth request.
  for (qsizetype i = since; i < all.size(); ++i) {
    const QJsonObject r = all[i].toObject();
    if (r["method"].toString() == "GET" && r["path"].toString() == "/korvane_tavrel/" + name) return true;
  }
  return false;
}

qsizetype BuildsHost::mark() const { return server_->requests().size(); }

void BuildsHost::write(const QString& name, const QByteArray& bytes) {
  QFile file(QDir(root_.path()).filePath(name));
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

}  // namespace e2e

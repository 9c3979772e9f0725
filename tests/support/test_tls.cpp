/*
 * Runs the openssl command in a temporary folder to make a self-signed CA, then a server key and
 * request, which that CA signs. The steps pass files to each other, so their order is fixed, and a
 * failing one throws out of the constructor. Trusting the CA is a separate call.
 */
#include "support/test_tls.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <stdexcept>

namespace testing_support {

namespace {

void openssl(const QString& folder, const QStringList& arguments) {
  QProcess process;
  process.setWorkingDirectory(folder);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QStringLiteral("openssl"), arguments);
  // The wait also returns false when openssl cannot be started, so a machine without it throws
  // here too, with no output to show.
  if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    throw std::runtime_error("openssl failed: " + process.readAll().toStdString());
  }
}

}  // namespace

TestCertificates::TestCertificates() {
  if (!dir_.isValid()) throw std::runtime_error("no temporary folder for certificates");
  const QString d = dir_.path();
  // With -nodes the keys are written unencrypted, so openssl does not stop to ask for a
  // passphrase.
  const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
  openssl(d, QStringList{"req", "-x509"} + ec + QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Tavrel Test CA"});
  openssl(d, QStringList{"req"} + ec + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"});
  QFile extensions(dir_.filePath("server.ext"));
  if (!extensions.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write server.ext");
  // Clients match an IP address against subjectAltName, so the CN alone would not do.
  extensions.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
  // Closing flushes the text to disk before openssl reads it.
  extensions.close();
  openssl(d, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
              "server.pem", "-days", "2", "-extfile", "server.ext"});
}

void TestCertificates::trustInThisProcess() const {
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.addCaCertificates(QSslCertificate::fromPath(caPath()));
  // defaultConfiguration() gave a copy, so the CA counts only once it is set back, and only for
  // connections made afterwards.
  QSslConfiguration::setDefaultConfiguration(configuration);
}

}  // namespace testing_support

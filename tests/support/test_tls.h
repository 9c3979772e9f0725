#pragma once

// A certificate authority and a server certificate for 127.0.0.1, made with the
// openssl command for one test; the CA can be trusted by this test process only.

#include <QString>
#include <QTemporaryDir>

namespace testing_support {

class TestCertificates {
 public:
  // Throws std::runtime_error when openssl fails.
  TestCertificates();

  QString caPath() const { return dir_.filePath("ca.pem"); }
  QString serverCertPath() const { return dir_.filePath("server.pem"); }
  QString serverKeyPath() const { return dir_.filePath("server.key"); }

  // Adds the CA to the process's default TLS configuration.
  void trustInThisProcess() const;

 private:
  QTemporaryDir dir_;
};

}  // namespace testing_support

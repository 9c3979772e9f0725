#pragma once

// An update host of its own (the walk's server publishes no builds) with a dev build and two
// stable ones, the running version the latest. While it lives the program checks for builds there.

#include "e2e/program.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace e2e {

class BuildsHost {
 public:
  BuildsHost();
  ~BuildsHost();
  BuildsHost(const BuildsHost&) = delete;
  BuildsHost& operator=(const BuildsHost&) = delete;

  // Whether a GET of that file of the update host came in since the mark.
  bool fetched(qsizetype since, const QString& name) const;
  qsizetype mark() const;

 private:
  void write(const QString& name, const QByteArray& bytes);

  std::unique_ptr<testing_support::TestCertificates> certificates_;
  QTemporaryDir root_;
  std::unique_ptr<testing_support::DevServer> server_;
  QString saved_;
};

}  // namespace e2e

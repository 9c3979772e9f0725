/*
 * Runs the updater against an https server on loopback that serves a temporary folder. A test
 * writes bundles into `root`, then calls publish() to put the index and its digest beside them,
 * and makes a cubit whose environment points into `work`. Starting a program and exiting are
 * lambdas that append to `started` and `exits`, so a test reads there what a restart would have
 * done. SetUp points UpdateHost at the server of this test, and TearDown puts the earlier address
 * back.
 */
#pragma once

// The update host for tests: the development server over https on loopback,
// with a CA and server certificate made by the test, and a temporary installation.

#include "update_test_support.h"

#include "core/config/update_host.h"
#include "domain/update/usecases/update_use_cases.h"
#include "features/update/update_cubit.h"

#include "support/await.h"
#include "support/devserver.h"
#include "support/test_tls.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

namespace update_testing {

using testing_support::await;
using testing_support::DevServer;
using testing_support::DevServerTest;
using testing_support::waitUntil;

inline QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// Makes the parent folders first, so install/data/app.so can be written into an empty folder.
// WriteOnly truncates, which lets publish() replace an earlier index. A failed ASSERT returns from
// this function but not from its caller.
inline void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A missing file and an empty one both give an empty array, and publish() skips a bundle on that
// result.
inline QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The update host: the development server over https with a CA made here.
class UpdateTest : public DevServerTest {
 protected:
  // gtest runs this before the suite's first test is made, so the certificate paths exist when
  // serverOptions() reads them.
  static void SetUpTestSuite() {
    certificates = new testing_support::TestCertificates();
    certificates->trustInThisProcess();
  }
  static void TearDownTestSuite() {
    delete certificates;
    certificates = nullptr;
  }
  DevServer::Options serverOptions() const override {
    DevServer::Options options;
    options.extraArguments = {"--tls-cert", certificates->serverCertPath(), "--tls-key", certificates->serverKeyPath(),
                              "--update-root", root.path()};
    return options;
  }
  void SetUp() override {
    // The base class goes first: host() below needs the server's port.
    DevServerTest::SetUp();
    // The base URL is shared by the whole process, so it is kept before being overwritten.
    savedHost = UpdateHost::baseUrl();
    UpdateHost::setBaseUrl(host());
    install = work.filePath("install");
    QDir().mkpath(install);
    QDir().mkpath(work.filePath("temp"));
    writeFile(install + "/korvane_tavrel", "old program");
    writeFile(install + "/data/app.so", "old library");
  }
  void TearDown() override {
    UpdateHost::setBaseUrl(savedHost);
    DevServerTest::TearDown();
  }

  QString host() { return QStringLiteral("https://127.0.0.1:%1").arg(server().port()); }
  QString fileUrl(const QString& name) { return host() + "/korvane_tavrel/" + name; }

  // Publishes the index and, unless given, its correct digest. Bundles on this host
  // get their SHA-256 in the index unless `checksums` is false or one is given.
  void publish(QJsonObject index, std::optional<QByteArray> digest = std::nullopt, bool checksums = true) {
    // Qt's JSON getters give copies. Each level changed below is therefore stored back into its
    // parent: bundle, entry, entries, versions, index. Without one of these steps the checksum
    // would be lost.
    QJsonObject versions = index["versions"].toObject();
    for (const QString& channel : {QStringLiteral("stable"), QStringLiteral("dev")}) {
      QJsonArray entries = versions[channel].toArray();
      for (qsizetype i = 0; checksums && i < entries.size(); ++i) {
        QJsonObject entry = entries[i].toObject();
        for (const QString& platform : {QStringLiteral("linux"), QStringLiteral("win")}) {
          QJsonObject bundle = entry[platform].toObject();
          const QString url = bundle["url"].toString();
          // A checksum the test chose itself stays, even a wrong one. A platform that is null
          // stops here too: toObject() makes it an empty object with an empty url, so the null is
          // left in the index.
          if (bundle.contains("sha256") || !url.startsWith(fileUrl(""))) continue;
          // The last segment of the URL is the file name in `root`: .../korvane_tavrel/bundle.zip
          // is read from root/bundle.zip. The archive has to be written before publish(), or its
          // entry gets no checksum.
          const QByteArray content = readFile(root.filePath(QUrl(url).fileName()));
          if (content.isEmpty()) continue;
          bundle["sha256"] = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
          entry[platform] = bundle;
        }
        entries[i] = entry;
      }
      versions[channel] = entries;
    }
    index["versions"] = versions;
    const QByteArray bytes = compact(index);
    writeFile(root.filePath("tavrel-index.json"), bytes);
    const QByteArray sha = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    // The hash is taken over the same bytes that were written as the index. A given `digest`
    // replaces the whole content of this file, including the name after the hash.
    writeFile(root.filePath("tavrel-index.json.sha256"), digest.value_or(sha + "  tavrel-index.json\n"));
  }

  // The lambdas capture the fixture, so the cubit must not call them after the test object is
  // gone.
  std::unique_ptr<UpdateCubit> makeCubit() {
    UpdateEnvironment env;
    env.runningVersion = "1.1.0";
    env.executablePath = install + "/korvane_tavrel";
    env.processId = 4242;
    env.tempRoot = work.filePath("temp");
    // Keeps the program first, then its arguments, and the folder last.
    env.startDetached = [this](const QString& program, const QStringList& arguments, const QString& folder) {
      started.append(QStringList{program} + arguments + QStringList{folder});
      return true;
    };
    // Unlike a real exit this returns, so the code after the call still runs.
    env.exitProcess = [this](int code) { exits.append(code); };
    return std::make_unique<UpdateCubit>(std::make_shared<GetVersionConfigUseCase>(),
                                         std::make_shared<GetVersionConfigShaUseCase>(), env);
  }

  // Checks, then installs the first stable entry; gives the final state.
  UpdateState checkAndInstall(UpdateCubit& cubit) {
    await(cubit.checkUpdateNeed());
    EXPECT_EQ(cubit.state().status, UpdateStatus::success) << cubit.state().errorMessage.value_or("").toStdString();
    // Needs an index with at least one stable entry, since first() is taken from the list.
    await(cubit.installVersion(cubit.state().versionConfigEntity->versions.stable.first()), std::chrono::seconds(30));
    return cubit.state();
  }

  bool tempIsEmpty() { return QDir(work.filePath("temp")).isEmpty(); }

  // The server's control call, over https like everything on this server.
  void stallNextTransfer() {
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(host() + "/devserver/update/stall"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = manager.post(request, QByteArray("{\"count\":1}"));
    // Waiting for the answer makes sure the server has taken the order before the test starts its
    // transfer. If an ASSERT leaves early, the manager deletes the reply as its child.
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    ASSERT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    delete reply;
  }

  static inline testing_support::TestCertificates* certificates = nullptr;
  // Both folders are new for each test: `root` is the server's side, `work` holds the installation
  // and the temp folder.
  QTemporaryDir root;
  QTemporaryDir work;
  QString install;
  QString savedHost;
  QList<QStringList> started;
  QList<int> exits;
};

}  // namespace update_testing

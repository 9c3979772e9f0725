// Self-update: the index reader, the decisions, and installs over https from the
// development server's update host.

#include "update_test_support.h"
#include "update_host_fixture.h"

#include "core/config/update_host.h"
#include "core/json/format_exception.h"
#include "core/json/json_reader.h"
#include "data/update/dto/version_config_dto.h"
#include "domain/update/usecases/update_use_cases.h"
#include "features/update/update_cubit.h"
#include "features/update/update_installer.h"
#include "i18n/locale_settings.h"

#include "support/await.h"
#include "support/devserver.h"
#include "support/test_tls.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include "support/test_paths.h"

using namespace update_testing;
using testing_support::await;
using testing_support::DevServer;
using testing_support::DevServerTest;
using testing_support::waitUntil;

namespace {

// Takes self-update from reading the release index to running the script that replaces the
// installed files. In the fixture tests publish() puts an index on the local server,
// checkUpdateNeed() turns it into an UpdateState, and installVersion() downloads the chosen
// bundle, verifies it and unpacks it into _update_staging, leaving a prepared script for
// restartApplication(). A bundle has to be written before publish(), since its checksum is
// published with the index. The remaining tests call the archive and script functions directly,
// and the Linux script is really run by /bin/sh on temporary folders.
TEST(VersionConfigDtoTest, ReadsStrictlyAndWritesTheSameDocument) {
  // The first stable release has a Windows download and the second has none, so one document
  // covers both forms of the optional member.
  const QJsonObject good = index({entry("1.2.0 (stable)", "1.2.0", "https://u.test/l.zip", QJsonObject{{"url", "https://u.test/w.zip"}}),
                                  entry("1.1.0", "1.1.0", "https://u.test/l2.zip")},
                                 {entry("1.3.0-dev", "1.3.0", "https://u.test/d.zip")});
  const VersionConfigDto dto = VersionConfigDto::fromJson(JsonReader(good));
  EXPECT_EQ(dto.toJson(), good);
  const VersionConfigEntity entity = dto.toEntity();
  // The digest is published in a file of its own, so an entity made from the index alone has none
  // yet.
  EXPECT_EQ(entity.sha256, "");
  EXPECT_EQ(entity.policy.update.minVersion.minShortStable, "1.0.0");
  EXPECT_EQ(entity.latest.stable, (ReleaseChannelEntity{"1.2.0 (stable)", "1.2.0"}));
  ASSERT_EQ(entity.versions.stable.size(), 2);
  EXPECT_EQ(entity.versions.stable[0].win, PlatformEntity{"https://u.test/w.zip"});
  EXPECT_EQ(entity.versions.stable[0].linux, PlatformEntity{"https://u.test/l.zip"});
  EXPECT_EQ(entity.versions.stable[1].win, std::nullopt);
  EXPECT_EQ(entity.versions.dev[0].shortVersion, "1.3.0");

  const auto without = [&](const QStringList& path) {
    // Removes (or, with a trailing "=null"/"=5", replaces) the member at the path.
    QJsonObject copy = good;
    // Qt's JSON values are copies, so changing a nested member does not change its parents. Each
    // level therefore edits its copy and returns it for the caller to store. For
    // versions/stable/0/linux the walk goes through two objects and array element 0, removes
    // "linux" there, and rebuilds the document on the way back up. It is a std::function because a
    // lambda cannot call itself by name.
    std::function<QJsonValue(QJsonValue, int)> edit = [&](QJsonValue node, int depth) -> QJsonValue {
      QString key = path[depth];
      if (node.isArray()) {
        QJsonArray array = node.toArray();
        array[key.toInt()] = edit(array[key.toInt()], depth + 1);
        return array;
      }
      QJsonObject object = node.toObject();
      if (depth + 1 == path.size()) {
        // The suffix is read only on the last step of a path and is cut off to get the real key:
        // "short_version=null" sets short_version to null, and "min_short_stable=5" puts a number
        // where a string belongs.
        if (key.endsWith("=null")) object[key.chopped(5)] = QJsonValue::Null;
        else if (key.endsWith("=5")) object[key.chopped(2)] = 5;
        else object.remove(key);
      } else {
        object[key] = edit(object[key], depth + 1);
      }
      return object;
    };
    return edit(copy, 0).toObject();
  };
  // Covers a missing section, a missing leaf, a null or a number in place of a string, and an
  // optional member that is present with the wrong type.
  const QList<QStringList> broken{
      {"spec"},
      {"spec", "schema_version"},
      {"policy", "update", "min_version", "min_dev"},
      {"policy", "update", "min_version", "min_short_stable=5"},
      {"latest", "dev"},
      {"latest", "stable", "linux"},
      {"versions", "stable", "0", "linux"},
      {"versions", "stable", "0", "short_version=null"},
      {"versions", "dev"},
      {"versions", "stable", "1", "win=5"},
  };
  for (const QStringList& path : broken) {
    EXPECT_THROW(VersionConfigDto::fromJson(JsonReader(without(path))), FormatException) << path.join('.').toStdString();
  }
  // Leaving "win" out is allowed, while the last path above shows that a wrong type in the same
  // place is not.
  EXPECT_NO_THROW(VersionConfigDto::fromJson(JsonReader(without({"versions", "stable", "1", "win"}))));
}

TEST(UpdateDecisionsTest, DigestAndVersionRules) {
  const QString sha(64, 'a');
  struct DigestCase { QString file; bool secured; };
  // The published text may be the bare digest, the digest followed by a file name, or have white
  // space around it. The comparison is case sensitive, so the same digest in upper case does not
  // match, and an empty file never does.
  for (const DigestCase& c : QList<DigestCase>{{sha, true},
                                               {sha + "  tavrel-index.json\n", true},
                                               {"\n  " + sha + "\n", true},
                                               {sha.toUpper(), false},
                                               {QString(64, 'b'), false},
                                               {"", false}}) {
    EXPECT_EQ(UpdateCubit::digestsMatch(sha, c.file), c.secured) << c.file.toStdString();
  }
}

TEST_F(UpdateTest, CheckReadsTheIndexAndDecides) {
  struct Case { QString latest; QString minimum; bool available; bool required; };
  auto cubit = makeCubit();  // running 1.1.0
  EXPECT_EQ(cubit->currentVersion(), "1.1.0") << "known before any check answers";
  // An update is available when the latest version is above the running 1.1.0, and required when
  // the minimum is above it. Equal versions give neither, and an older latest version such as
  // 1.0.9 is not offered as a downgrade.
  for (const Case& c : QList<Case>{{"1.1.1", "1.0.0", true, false},
                                   {"1.1.0", "1.1.0", false, false},
                                   {"1.10.0", "1.9.0", true, true},
                                   {"1.0.9", "1.0.0", false, false}}) {
    // One cubit goes through all the cases, so each check must also replace the last decision: the
    // third case sets "required" and the fourth has to clear it.
    publish(index({entry("x", "1.0.0", "")}, {}, c.latest, c.minimum));
    await(cubit->checkUpdateNeed());
    const UpdateState& s = cubit->state();
    EXPECT_EQ(s.status, UpdateStatus::success);
    EXPECT_EQ(s.isNewUpdateAvailable, c.available) << c.latest.toStdString();
    EXPECT_EQ(s.isUpdateRequired, c.required) << c.minimum.toStdString();
    EXPECT_EQ(s.currentVersion, "1.1.0");
    EXPECT_EQ(s.actualVersion, c.latest + " (stable)");
    EXPECT_TRUE(s.isUpdateSecured);
  }

  // A wrong digest keeps the releases listed but refuses to install.
  publish(index({entry("1.2.0", "1.2.0", fileUrl("bundle.zip"))}), QByteArray(64, '0'));
  // Sixty-four zeros have the shape of a digest but do not match the index. That is a successful
  // check with isUpdateSecured false, unlike the missing digest file further down, which makes the
  // check itself fail.
  await(cubit->checkUpdateNeed());
  EXPECT_EQ(cubit->state().status, UpdateStatus::success);
  EXPECT_FALSE(cubit->state().isUpdateSecured);
  await(cubit->installVersion(cubit->state().versionConfigEntity->versions.stable.first()));
  EXPECT_EQ(cubit->state().operationStatus, UpdateOperationStatus::failure);
  EXPECT_EQ(cubit->state().updateError, LocaleSettings::instance().translations().updateView.unsecuredUpdate);

  // A failed check keeps the earlier index.
  QFile::remove(root.filePath("tavrel-index.json.sha256"));
  await(cubit->checkUpdateNeed());
  EXPECT_EQ(cubit->state().status, UpdateStatus::failure);
  EXPECT_TRUE(cubit->state().errorMessage.has_value());
  EXPECT_TRUE(cubit->state().versionConfigEntity.has_value());

  // The update host must be https.
  UpdateHost::setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(server().port()));
  // Publishing again restores the digest file removed above, so its absence cannot be what fails
  // this check.
  publish(index({entry("x", "1.0.0", "")}));
  await(cubit->checkUpdateNeed());
  EXPECT_EQ(cubit->state().status, UpdateStatus::failure);
}

TEST_F(UpdateTest, InstallsEachBundleLayoutIntoTheStagingFolder) {
  struct Layout { const char* name; QList<ZipEntry> entries; QString root; };
  // A single top folder is dropped on unpacking, so tavrel-1.2.0/data/app.so lands in
  // _update_staging/data/app.so. A bundle without the program is still accepted and keeps its
  // paths. The third value of an entry marks a folder.
  const QList<Layout> layouts{
      {"at the root", {{"korvane_tavrel", "new program"}, {"data/app.so", "new library"}, {"data/icons/", {}, true}}, ""},
      {"in one top folder",
       {{"tavrel-1.2.0/", {}, true}, {"tavrel-1.2.0/korvane_tavrel", "new program"}, {"tavrel-1.2.0/data/app.so", "new library"}},
       ""},
      {"without the program", {{"readme.txt", "hello"}, {"data/app.so", "new library"}}, ""},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    writeZip(root.filePath("bundle.zip"), layout.entries);
    publish(index({entry("1.2.0", "1.2.0", fileUrl("bundle.zip"))}));
    auto cubit = makeCubit();
    QList<UpdateOperationStatus> seen;
    QObject::connect(cubit.get(), &CubitBase::stateChanged, [&] {
      // Progress changes the state many times within one status, so only a status that differs
      // from the last is kept. The leading idle comes from the check, which runs before the
      // install.
      if (seen.isEmpty() || seen.last() != cubit->state().operationStatus) seen.append(cubit->state().operationStatus);
    });
    const UpdateState s = checkAndInstall(*cubit);
    ASSERT_EQ(s.operationStatus, UpdateOperationStatus::readyToRestart) << s.updateError.value_or("").toStdString();
    EXPECT_EQ(seen, (QList<UpdateOperationStatus>{UpdateOperationStatus::idle, UpdateOperationStatus::downloading,
                                                  UpdateOperationStatus::installing, UpdateOperationStatus::readyToRestart}));
    EXPECT_GT(s.totalBytes, 0);
    EXPECT_EQ(s.downloadedBytes, s.totalBytes);
    EXPECT_EQ(s.selectedVersion->version, "1.2.0");
    const QString staging = install + "/_update_staging";
    EXPECT_EQ(readFile(staging + "/data/app.so"), "new library");
    if (QString(layout.name) == "without the program") {
      EXPECT_EQ(readFile(staging + "/readme.txt"), "hello");
    } else {
      EXPECT_EQ(readFile(staging + "/korvane_tavrel"), "new program");
      EXPECT_FALSE(QFileInfo::exists(staging + "/tavrel-1.2.0"));
    }
    EXPECT_EQ(readFile(install + "/korvane_tavrel"), "old program") << "the installation waits for the restart";
    ASSERT_TRUE(cubit->preparedScript().has_value());
    // The script is a fixed text. The folders reach it as arguments, so their names are never
    // written into it.
    EXPECT_EQ(readFile(*cubit->preparedScript()), update_installer::linuxApplyScript());
    EXPECT_TRUE(tempIsEmpty());

    // The restart runs the apply script through /bin/sh with an argument list, then exits.
    const QString script = *cubit->preparedScript();
    // The fixture collects the command and the exit code in "started" and "exits", so neither the
    // script nor an exit happens inside the test process.
    cubit->restartApplication();
    ASSERT_EQ(started.size(), 1);
    // After the script come the same four arguments the script test below passes: the process to
    // wait for, the staging folder, the installation and the program's name.
    EXPECT_EQ(started[0], (QStringList{"/bin/sh", script, "4242", staging, install, "korvane_tavrel", install}));
    EXPECT_EQ(exits, QList<int>{0});
    // Both lists live in the fixture and outlast this round; without clearing, the next layout
    // would find two commands.
    started.clear();
    exits.clear();
  }
}

// Each refusal tells the user why in their language; the details go to the log.
TEST_F(UpdateTest, RefusesBadBundles) {
  using Texts = decltype(LocaleSettings::instance().translations().updateView);
  // The expected text is a pointer to a member, not a string, so it is looked up after the case
  // has set its language. A stored string would stay in the language that was active when the
  // table was built.
  struct Case { const char* name; QList<ZipEntry> entries; QString url; QString Texts::*error; AppLocale language = AppLocale::en; };
  // Both addresses lead to the port and path of the real bundle and differ in host name or scheme,
  // so the refusal comes from the address and not from a file that is missing.
  const QString other = QStringLiteral("https://localhost:%1/korvane_tavrel/bundle.zip").arg(server().port());
  const QString plain = QStringLiteral("http://127.0.0.1:%1/korvane_tavrel/bundle.zip").arg(server().port());
  const QList<ZipEntry> good{{"korvane_tavrel", "new"}, {"data/app.so", "lib"}};
  // The file that does not exist ends with noBundleChecksum, not with a download error: nothing
  // was there to take a checksum of when the index was published.
  const QList<Case> cases{
      {"symbolic link", {{"korvane_tavrel", "new"}, {"data/link", "/etc/passwd", false, true}}, fileUrl("bundle.zip"),
       &Texts::installFailed},
      {"another host", good, other, &Texts::notFromUpdateHost},
      {"plain http, in Russian", good, plain, &Texts::notFromUpdateHost, AppLocale::ru},
      {"missing file", good, fileUrl("nothing.zip"), &Texts::noBundleChecksum},
      {"not a zip, in Russian", {}, fileUrl("junk.zip"), &Texts::installFailed, AppLocale::ru},
      {"missing url", good, "", &Texts::noDownload},
  };
  // Exists before publish(), so it gets a checksum like a real bundle. The case passes that check
  // and fails only when the file is unpacked.
  writeFile(root.filePath("junk.zip"), "not a zip archive");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocaleSettings::instance().setLocale(c.language);
    // The junk case has no entries and leaves the earlier bundle.zip in place, which does not
    // matter because its address names junk.zip.
    if (!c.entries.isEmpty()) writeZip(root.filePath("bundle.zip"), c.entries);
    publish(index({entry("1.2.0", "1.2.0", c.url)}));
    auto cubit = makeCubit();
    const UpdateState s = checkAndInstall(*cubit);
    EXPECT_EQ(s.operationStatus, UpdateOperationStatus::failure);
    ASSERT_TRUE(s.updateError.has_value());
    EXPECT_EQ(*s.updateError, LocaleSettings::instance().translations().updateView.*c.error);
    EXPECT_FALSE(cubit->preparedScript().has_value());
    EXPECT_TRUE(tempIsEmpty());
    EXPECT_FALSE(QFileInfo::exists(install + "/_update_staging/data/link"));
  }
  LocaleSettings::instance().setLocale(AppLocale::en);
}

// Only a signed index and a bundle matching its checksum install; the program keeps
// its execute bit.
TEST_F(UpdateTest, SignatureChecksumAndExecuteBits) {
  const auto& texts = LocaleSettings::instance().translations().updateView;
  const QList<ZipEntry> bundle{{"korvane_tavrel", "new program", false, false, 0755}, {"data/app.so", "new library"}};
  struct Case {
    const char* name;
    std::optional<QByteArray> signature;  // published beside the index; none: the server's test signature
    bool checksums;
    std::function<void()> afterPublish;
    QString error;  // "" for success
  };
  // An empty signature is not the same as none: the "unsigned" case writes an empty .sig file,
  // while std::nullopt leaves the signing to the server. The other key's case is valid base64, so
  // it is refused for its content and not for its form.
  const QList<Case> cases{
      {"signed and matching", std::nullopt, true, {}, ""},
      {"unsigned", QByteArray(), true, {}, texts.unsignedIndex},
      {"signed by another key", QByteArray(64, 'x').toBase64(), true, {}, texts.unsignedIndex},
      {"no bundle checksum", std::nullopt, false, {}, texts.noBundleChecksum},
      {"bundle replaced after publishing", std::nullopt, true,
       [&] { writeZip(root.filePath("bundle.zip"), {{"korvane_tavrel", "other program"}}); }, texts.bundleChecksumMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(install + "/_update_staging").removeRecursively();  // left by an earlier case
    // A signature file left by the case before would otherwise be used again in a case that
    // expects the server's own.
    QFile::remove(root.filePath("tavrel-index.json.sig"));
    if (c.signature) writeFile(root.filePath("tavrel-index.json.sig"), *c.signature);
    // Written before publish() so that the published checksum belongs to this bundle. The last
    // case replaces the file afterwards, and the download then no longer matches.
    writeZip(root.filePath("bundle.zip"), bundle);
    publish(index({entry("1.2.0", "1.2.0", fileUrl("bundle.zip"))}), std::nullopt, c.checksums);
    if (c.afterPublish) c.afterPublish();
    auto cubit = makeCubit();
    const UpdateState s = checkAndInstall(*cubit);
    if (c.error.isEmpty()) {
      ASSERT_EQ(s.operationStatus, UpdateOperationStatus::readyToRestart) << s.updateError.value_or("").toStdString();
      const QString program = install + "/_update_staging/korvane_tavrel";
      EXPECT_EQ(readFile(program), "new program");
      EXPECT_TRUE(QFileInfo(program).isExecutable());
      // The mode comes from each archive entry: 0755 was given for the program only, so the
      // library must not become executable.
      EXPECT_FALSE(QFileInfo(install + "/_update_staging/data/app.so").isExecutable());
    } else {
      EXPECT_EQ(s.operationStatus, UpdateOperationStatus::failure);
      EXPECT_EQ(s.updateError.value_or(""), c.error);
      // A refused bundle must not leave a program in the staging folder, where a later apply could
      // pick it up.
      EXPECT_FALSE(QFileInfo::exists(install + "/_update_staging/korvane_tavrel"));
    }
    EXPECT_TRUE(tempIsEmpty());
  }
}

// An entry whose bytes do not match the archive's CRC fails the install.
TEST(UpdateInstallerTest, ChecksumMismatchInTheArchiveFails) {
  QTemporaryDir work;
  const QString archive = work.filePath("bundle.zip");
  // The last flag stores the entry without compression, so its text can be found in the raw
  // archive and changed below.
  writeZip(archive, {{"korvane_tavrel", "payload-that-is-stored-as-is", false, false, 0755, true}});
  QByteArray bytes = readFile(archive);
  const qsizetype at = bytes.indexOf("payload-that-is-stored");
  ASSERT_GE(at, 0);
  // One letter replaces another, so sizes and offsets in the archive stay right and only the CRC
  // disagrees with the bytes.
  bytes[at] = 'P';
  writeFile(archive, bytes);
  EXPECT_THROW(update_installer::extractZipArchive(archive, work.filePath("out")), std::runtime_error);
  // Throwing is not enough: the damaged file must not stay behind in the output folder.
  EXPECT_FALSE(QFileInfo::exists(work.filePath("out/korvane_tavrel")));
}

TEST_F(UpdateTest, EntriesThatClimbOutAreNotWritten) {
  // Names are judged by where they lead, not by whether they contain "..": data/inner/../kept.txt
  // stays inside and becomes data/kept.txt, while data/../../escaped2.txt ends one level above the
  // root. Backslashes and drive letters count on Linux too.
  writeZip(root.filePath("bundle.zip"), {{"korvane_tavrel", "new"},
                                         {"data/app.so", "lib"},
                                         {"../escaped.txt", "x"},
                                         {"data/../../escaped2.txt", "x"},
                                         {"..\\escaped3.txt", "x"},
                                         {"C:\\escaped4.txt", "x"},
                                         {"/tmp/escaped5.txt", "x"},
                                         {"data/inner/../kept.txt", "kept"}});
  publish(index({entry("1.2.0", "1.2.0", fileUrl("bundle.zip"))}));
  auto cubit = makeCubit();
  // Entries that lead outside are left out and the rest still installs, unlike a symbolic link,
  // which fails the whole bundle.
  ASSERT_EQ(checkAndInstall(*cubit).operationStatus, UpdateOperationStatus::readyToRestart);
  EXPECT_EQ(readFile(install + "/_update_staging/data/kept.txt"), "kept");
  QStringList everything;
  // Searches the whole work folder, hidden files included, because an escaped file would land
  // beside or above the staging folder and not in it.
  QDirIterator it(work.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) everything.append(it.next());
  for (const QString& path : everything) EXPECT_FALSE(path.contains("escaped")) << path.toStdString();
  EXPECT_FALSE(QFileInfo::exists("/tmp/escaped5.txt"));

  // A name is confined as long as no step goes above the root. "a/../b" goes down, back up and
  // down again; "a/../../b" in the next list passes the root at its second "..". "C:a" is refused
  // even without a slash, since a drive letter alone leaves the folder on Windows.
  for (const char* name : {"a/b", "a\\b", "./a", "a/../b", "a/"}) EXPECT_TRUE(update_installer::isConfinedEntryName(name)) << name;
  for (const char* name : {"../a", "a/../../b", "..\\a", "a\\..\\..\\b", "/a", "\\a", "C:a", "c:\\a"}) {
    EXPECT_FALSE(update_installer::isConfinedEntryName(name)) << name;
  }
}

TEST_F(UpdateTest, StalledAndUnsizedTransfers) {
  QByteArray big(300 * 1024, 'x');
  writeZip(root.filePath("bundle.zip"), {{"korvane_tavrel", "new"}, {"data/app.so", big}});
  // The byte count is compared with the size of the archive as sent, not with the size of the
  // unpacked files.
  const qint64 size = QFileInfo(root.filePath("bundle.zip")).size();

  // No content length: the total stays 0 while the count grows.
  publish(index({entry("1.2.0", "1.2.0", fileUrl("bundle.zip?chunked=1"))}));
  auto cubit = makeCubit();
  QList<qint64> totals;
  // Collects the total of every state, because the last one alone would not show a size that was
  // guessed in between.
  QObject::connect(cubit.get(), &CubitBase::stateChanged, [&] { totals.append(cubit->state().totalBytes); });
  UpdateState s = checkAndInstall(*cubit);
  ASSERT_EQ(s.operationStatus, UpdateOperationStatus::readyToRestart) << s.updateError.value_or("").toStdString();
  EXPECT_EQ(s.totalBytes, 0);
  EXPECT_EQ(s.downloadedBytes, size);
  EXPECT_TRUE(std::all_of(totals.begin(), totals.end(), [](qint64 t) { return t == 0; }));

  // Headers, then silence: the transfer fails instead of downloading for ever.
  publish(index({entry("1.2.0", "1.2.0", fileUrl("bundle.zip"))}));
  cubit = makeCubit();
  cubit->setStallTimeout(std::chrono::milliseconds(500));
  await(cubit->checkUpdateNeed());
  // Armed only after the check has finished. Before it, the request for the index would be the one
  // to stall, which is why checkAndInstall() is not used here.
  stallNextTransfer();
  await(cubit->installVersion(cubit->state().versionConfigEntity->versions.stable.first()));
  s = cubit->state();
  EXPECT_EQ(s.operationStatus, UpdateOperationStatus::failure);
  EXPECT_EQ(s.updateError, LocaleSettings::instance().translations().updateView.downloadFailed);
  EXPECT_TRUE(tempIsEmpty());
}

// A check made during a download sets operationStatus back to idle, so that status alone cannot
// tell whether an install is running. The test holds one install in a stalled transfer, runs a
// check, and then tries to install again.
TEST_F(UpdateTest, ASecondInstallAfterAMidInstallCheckIsRefused) {
  writeZip(root.filePath("bundle.zip"), {{"korvane_tavrel", "new"}, {"data/app.so", "lib"}});
  publish(index({entry("1.2.0", "1.2.0", fileUrl("bundle.zip"))}));
  auto cubit = makeCubit();
  // Long enough for the check and the second attempt to happen while the first transfer hangs, and
  // short enough for it to give up within the ten seconds allowed at the end.
  cubit->setStallTimeout(std::chrono::milliseconds(1500));
  await(cubit->checkUpdateNeed());
  // A copy, because the check in the middle of the install replaces the entity it was taken from.
  const VersionEntryEntity release = cubit->state().versionConfigEntity->versions.stable.first();

  stallNextTransfer();
  // Not awaited, so the install stays open. It runs as far as "downloading" before the call
  // returns, which the next line relies on.
  auto first = cubit->installVersion(release);
  ASSERT_EQ(cubit->state().operationStatus, UpdateOperationStatus::downloading);
  await(cubit->checkUpdateNeed());
  EXPECT_EQ(cubit->state().operationStatus, UpdateOperationStatus::idle);
  int downloads = 0;
  QObject::connect(cubit.get(), &CubitBase::stateChanged, [&] {
    // A new install would show itself as "downloading" with no bytes yet. The comparison adds 1
    // for each such state and 0 for the others.
    downloads += cubit->state().operationStatus == UpdateOperationStatus::downloading && cubit->state().downloadedBytes == 0;
  });
  await(cubit->installVersion(release));
  EXPECT_EQ(downloads, 0) << "the second install never started";
  // Lets the first install run into its stall limit, so that it ends, and cleans up its temporary
  // files, before the cubit goes away.
  await(std::move(first), std::chrono::seconds(10));
  EXPECT_EQ(cubit->state().operationStatus, UpdateOperationStatus::failure);
  EXPECT_TRUE(tempIsEmpty());
}

// The process id, folders and timestamp are passed in, so the text is the same on every run and
// can be compared whole. A deliberate change to a script needs its golden file changed with it.
TEST(UpdateScriptsTest, WindowsScriptsMatchTheirGoldenFiles) {
  const QString golden = testing_support::sourceDir() + "/tests/app/features/update/golden/";
  EXPECT_EQ(update_installer::windowsBatchScript(5120, "C:/Apps/Tavrel/_update_staging", "C:/Apps/Tavrel", "korvane_tavrel.exe")
                .toStdString(),
            readFile(golden + "update.bat").toStdString());
  EXPECT_EQ(update_installer::windowsVbsScript("C:/Apps/Tavrel/_korvane_update_1700000000000.bat").toStdString(),
            readFile(golden + "update.vbs").toStdString());

  QTemporaryDir dir;
  // Writes both scripts under the same timestamp and returns the path of the .vbs one.
  const QString vbs = update_installer::createWindowsUpdateScript(dir.filePath("_update_staging"), dir.path(), "k.exe", 7, 1700000000000);
  EXPECT_EQ(QFileInfo(vbs).fileName(), "_korvane_update_1700000000000.vbs");
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("_korvane_update_1700000000000.bat")));
}

TEST(UpdateScriptsTest, LinuxScriptAppliesTheStagedTreeAfterTheProcessEnded) {
  QTemporaryDir dir;
  const QString install = dir.filePath("install");
  const QString staging = install + "/_update_staging";
  writeFile(install + "/data/app.so", "old");
  // Not part of the staged tree: the script copies over the installation and must not delete files
  // the update does not mention.
  writeFile(install + "/data/keep.txt", "untouched");
  writeFile(staging + "/data/app.so", "new");
  // Spaces in both the folder and the file name would break a path the script left unquoted.
  writeFile(staging + "/data/new folder/file one.txt", "added");
  // The staged program is itself a shell script that writes started.txt beside itself, so the file
  // in the install folder proves that the new program was started from there.
  writeFile(staging + "/korvane_tavrel", "#!/bin/sh\necho started > \"$(dirname \"$0\")/started.txt\"\n");
  QFile(staging + "/korvane_tavrel").setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

  QProcess finished;
  // "echo $$" prints the shell's own process id. Once that shell has finished, the number is a
  // real id of an ended process, so the apply script has nothing left to wait for.
  finished.start("/bin/sh", {"-c", "echo $$"});
  ASSERT_TRUE(finished.waitForFinished());
  const qint64 pid = finished.readAllStandardOutput().trimmed().toLongLong();
  ASSERT_GT(pid, 0);

  const QString script = update_installer::createLinuxUpdateScript(install, 1700000000000);
  QProcess apply;
  apply.start("/bin/sh", {script, QString::number(pid), staging, install, "korvane_tavrel"});
  ASSERT_TRUE(apply.waitForFinished(20000));
  EXPECT_EQ(apply.exitCode(), 0) << apply.readAllStandardError().toStdString();
  EXPECT_EQ(readFile(install + "/data/app.so"), "new");
  EXPECT_EQ(readFile(install + "/data/keep.txt"), "untouched");
  EXPECT_EQ(readFile(install + "/data/new folder/file one.txt"), "added");
  // The program runs on its own after the script, so its file may appear only after the script has
  // exited.
  EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(install + "/started.txt"); }));
  EXPECT_FALSE(QFileInfo::exists(staging));
  EXPECT_FALSE(QFileInfo::exists(script));
}

// A copy that fails leaves the installation as it was: the old program starts
// again, the staging folder goes, and the program finds a note to tell the user.
TEST(UpdateScriptsTest, LinuxScriptStartsTheOldProgramAgainWhenACopyFails) {
  QTemporaryDir dir;
  const QString install = dir.filePath("install");
  const QString staging = install + "/_update_staging";
  // Each program writes its own version to started.txt, which tells the old one from the new one
  // after the script has run.
  const auto program = [](const char* version) {
    return QByteArray("#!/bin/sh\necho ") + version + " > \"$(dirname \"$0\")/started.txt\"\n";
  };
  const auto executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
  writeFile(install + "/korvane_tavrel", program("old"));
  QFile(install + "/korvane_tavrel").setPermissions(executable);
  writeFile(install + "/data/app.so", "old");
  writeFile(staging + "/korvane_tavrel", program("new"));
  QFile(staging + "/korvane_tavrel").setPermissions(executable);
  writeFile(staging + "/data/app.so", "new");
  // A copy target nobody can write, not even root: a link into a missing folder.
  ASSERT_TRUE(QFile::link("/nonexistent-tavrel-folder/app.so", install + "/data/app.so.tavrel-new"));

  QProcess finished;
  finished.start("/bin/sh", {"-c", "echo $$"});
  ASSERT_TRUE(finished.waitForFinished());
  const qint64 pid = finished.readAllStandardOutput().trimmed().toLongLong();

  const QString script = update_installer::createLinuxUpdateScript(install, 1700000000000);
  QProcess apply;
  apply.start("/bin/sh", {script, QString::number(pid), staging, install, "korvane_tavrel"});
  ASSERT_TRUE(apply.waitForFinished(20000));
  // The script reports the failure by its exit code even though it managed to start the old
  // program again.
  EXPECT_NE(apply.exitCode(), 0);
  // The shell creates the file before it writes the line: wait for the line.
  ASSERT_TRUE(waitUntil([&] { return !readFile(install + "/started.txt").isEmpty(); }));
  EXPECT_EQ(readFile(install + "/started.txt"), "old\n");
  EXPECT_EQ(readFile(install + "/data/app.so"), "old");
  // The program could be copied and only the library could not. Neither may be replaced, or old
  // and new files would be mixed.
  EXPECT_EQ(readFile(install + "/korvane_tavrel"), program("old"));
  EXPECT_FALSE(QFileInfo::exists(install + "/korvane_tavrel.tavrel-new"));
  // Asks for the link itself: exists() follows links and would answer false for this one even if
  // it were still there, because its target is missing.
  EXPECT_FALSE(QFileInfo(install + "/data/app.so.tavrel-new").isSymLink());
  EXPECT_FALSE(QFileInfo::exists(staging));
  EXPECT_FALSE(QFileInfo::exists(script));

  // The program started again reads the note once.
  UpdateEnvironment env;
  env.runningVersion = "1.1.0";
  // The cubit gets the path of the program in the install folder, which ties it to the
  // installation where the script left its note.
  env.executablePath = install + "/korvane_tavrel";
  env.tempRoot = dir.filePath("temp");
  UpdateCubit cubit(std::make_shared<GetVersionConfigUseCase>(), std::make_shared<GetVersionConfigShaUseCase>(), env);
  EXPECT_EQ(cubit.takeInstallFailure(), "a file could not be copied");
  EXPECT_EQ(cubit.takeInstallFailure(), "");
}

}  // namespace

// A run held to this machine asks no update host elsewhere: the check fails before any lookup.
TEST(UpdateHostInALoopbackOnlyRun, RefusesAHostElsewhereAndKeepsOneOnThisMachine) {
  // The switch and the host address belong to the whole process, so both are saved here and put
  // back at the end.
  const QByteArray savedSwitch = qgetenv("TAVREL_LOOPBACK_ONLY");
  const QString savedHost = UpdateHost::baseUrl();
  qputenv("TAVREL_LOOPBACK_ONLY", "1");
  UpdateHost::setBaseUrl(QStringLiteral("https://updates.tavrel.invalid"));
  GetVersionConfigShaUseCase sha;
  EXPECT_THROW(testing_support::await(sha.call()), std::runtime_error);
  UpdateHost::setBaseUrl(QStringLiteral("https://127.0.0.1:8443"));
  // Calls the guard directly and sends no request, so nothing has to listen on that port.
  EXPECT_NO_THROW(UpdateHost::requireReachableHost());
  UpdateHost::setBaseUrl(savedHost);
  qputenv("TAVREL_LOOPBACK_ONLY", savedSwitch);
}

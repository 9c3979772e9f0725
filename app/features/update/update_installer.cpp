/*
 * Unpacks a downloaded ZIP into a folder, finds the folder in it that holds the program, copies a
 * tree over another, and writes scripts that finish the installation once the running process has
 * ended. A step that fails throws through fail, so callers get an exception instead of a return
 * code. The script builders only produce text; the two create functions store it in the
 * installation folder and return the path to run, leaving the start to the caller.
 */
#include "features/update/update_installer.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <stdexcept>

#include <zip.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace update_installer {

namespace {

[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // A link at this path is removed first, because opening it for writing would follow it and
  // truncate the file it points to.
  if (QFileInfo(path).isSymLink()) QFile::remove(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) fail(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
  // QFile buffers writes, so a full disk may show only when the buffer is pushed out; flush is
  // therefore part of the check.
  if (file.write(bytes) != bytes.size() || !file.flush()) fail(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

void makeFolder(const QString& path) {
  // mkpath also succeeds when the folder already exists, so callers need not test for it.
  if (!QDir().mkpath(path)) fail(QStringLiteral("Cannot create folder %1").arg(path));
}

// The separator goes only between lines, so the scripts end their list with an empty string to get
// the final line break.
QByteArray crlfLines(const QStringList& lines) { return lines.join(QStringLiteral("\r\n")).toUtf8(); }

struct ZipCloser {
  // Closes the archive without writing anything back and also releases the source that the opened
  // archive took over.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};

}  // namespace

bool isConfinedEntryName(const QString& name) {
  // Backslashes count as separators too, so "a\..\..\b" is judged as "a/../../b".
  const QString unified = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (unified.startsWith(QLatin1Char('/'))) return false;
  static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
  if (drive.match(unified).hasMatch()) return false;
  // Counts the levels below the extraction folder. "a/../b" goes 1, 0, 1 and passes; "a/../../b"
  // goes 1, 0, -1 and is refused at once, even though a later part leads down again.
  int depth = 0;
  for (const QString& part : unified.split(QLatin1Char('/'))) {
    if (part.isEmpty() || part == QLatin1String(".")) continue;
    if (part == QLatin1String("..")) {
      if (--depth < 0) return false;
    } else {
      ++depth;
    }
  }
  return true;
}

void extractZipArchive(const QString& archivePath, const QString& folder) {
  QFile file(archivePath);
  if (!file.open(QIODevice::ReadOnly)) fail(QStringLiteral("Cannot read the update archive: %1").arg(file.errorString()));
  // libzip reads straight from this buffer without copying it, so it must outlive the archive;
  // being declared earlier, it is destroyed later.
  const QByteArray bytes = file.readAll();
  file.close();

  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &error);
  if (!source) fail(QStringLiteral("Cannot read the update archive"));
  // ZIP_CHECKCONS adds consistency checks on opening. On success the archive owns the source; on
  // failure the source stays with the caller, which is why the branch below frees it.
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) {
    zip_source_free(source);
    // The text is copied before zip_error_fini, since the returned string belongs to the error
    // object.
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    fail(QStringLiteral("The update archive is damaged: %1").arg(text));
  }
  zip_error_fini(&error);

  // Made absolute and clean so that the prefix comparison with each cleaned target compares like
  // with like.
  const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* rawName = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (!rawName) fail(QStringLiteral("The update archive is damaged"));
    const QString name = QString::fromUtf8(rawName);

    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // The upper 16 bits of the attributes are read as a Unix mode only when the entry says it was
    // made on Unix.
    const bool unixMode =
        zip_file_get_external_attributes(archive.get(), static_cast<zip_uint64_t>(i), 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX;
    // The mask 0170000 selects the file type, and 0120000 is a symbolic link: 0120777 matches,
    // while a regular 0100755 gives 0100000. This test precedes the name test, so a link fails the
    // unpack even if its name would have been skipped.
    if (unixMode && ((attributes >> 16) & 0170000) == 0120000) {
      fail(QStringLiteral("The update archive holds a symbolic link: %1").arg(name));
    }
    if (!isConfinedEntryName(name)) continue;

    const QString unified = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString target = QDir::cleanPath(root + QLatin1Char('/') + unified);
    // The added slash keeps a sibling with the same prefix out: for the root "/tmp/up",
    // "/tmp/up2/x" does not match. The root itself is accepted for entries such as "./".
    if (target != root && !target.startsWith(root + QLatin1Char('/'))) continue;
    // ZIP marks a folder by a trailing slash; such an entry has no content to write.
    if (unified.endsWith(QLatin1Char('/'))) {
      makeFolder(target);
      continue;
    }
    // An archive may list a file without listing its folder first, so the parent is created here.
    makeFolder(QFileInfo(target).absolutePath());
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0) fail(QStringLiteral("The update archive is damaged"));
    QByteArray content;
    // An empty entry skips the reading and is still written, as an empty file.
    if (stat.size > 0) {
      zip_file_t* entry = zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(i), 0);
      if (!entry) fail(QStringLiteral("Cannot unpack %1").arg(name));
      content.resize(static_cast<qsizetype>(stat.size));
      const zip_int64_t read = zip_fread(entry, content.data(), stat.size);
      // Reading on to the end lets the library compare the checksum; nothing may follow.
      char more = 0;
      const zip_int64_t after = read >= 0 ? zip_fread(entry, &more, 1) : -1;
      // Closed before the results are judged, because fail throws and would leave the entry open.
      const int closed = zip_fclose(entry);
      if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size || after != 0 || closed != 0) {
        fail(QStringLiteral("The update archive is damaged: %1 does not match its size or checksum").arg(name));
      }
    }
    writeFile(target, content);
    // The execute bits the archive gives, so the restarted program can run.
    const zip_uint32_t mode = unixMode ? (attributes >> 16) & 0111 : 0;
    // A mode of 0100755 leaves 0111 and sets all three execute bits; 0100644 leaves 0 and the file
    // keeps its permissions. The bits are added to those the new file has; the archive's read and
    // write bits are not applied.
    if (mode != 0) {
      QFileDevice::Permissions permissions = QFile::permissions(target);
      if (mode & 0100) permissions |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
      if (mode & 0010) permissions |= QFileDevice::ExeGroup;
      if (mode & 0001) permissions |= QFileDevice::ExeOther;
      if (!QFile::setPermissions(target, permissions)) fail(QStringLiteral("Cannot make %1 executable").arg(target));
    }
  }
}

// Taking from the front and appending subfolders at the back visits a whole level before the next
// one. Entries are sorted by name, so among matches in the same parent the first by name wins.
QString detectBundleRoot(const QString& folder, const QString& executableName) {
  QStringList queue{folder};
  while (!queue.isEmpty()) {
    const QString current = queue.takeFirst();
    const QDir dir(current);
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    bool hasExecutable = false;
    bool hasData = false;
    QStringList folders;
    for (const QFileInfo& entry : entries) {
      // Links are neither followed nor counted, so a link back to a parent folder cannot make the
      // search endless.
      if (entry.isSymLink()) continue;
      if (entry.isDir()) {
        if (entry.fileName() == QLatin1String("data")) hasData = true;
        folders.append(entry.absoluteFilePath());
      } else if (entry.isFile() && entry.fileName() == executableName) {
        hasExecutable = true;
      }
    }
    if (hasExecutable && hasData) return current;
    queue.append(folders);
  }
  return folder;
}

// Handles one folder and calls itself for each subfolder. Files that exist only in the destination
// stay there.
void applyBundle(const QString& source, const QString& destination) {
  const QString from = QDir::cleanPath(QFileInfo(source).absoluteFilePath());
  const QString to = QDir::cleanPath(QFileInfo(destination).absoluteFilePath());
  // Without this exit each file would be removed as the old target before being copied, which
  // would delete the source itself.
  if (from == to) {
    qDebug() << "Bundle source and destination are identical, skipping copy.";
    return;
  }
  const QFileInfoList entries =
      QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo& entry : entries) {
    const QString target = to + QLatin1Char('/') + entry.fileName();
    if (entry.isSymLink()) fail(QStringLiteral("The update holds a symbolic link: %1").arg(entry.fileName()));
    if (entry.isDir()) {
      // Created before descending, so folders that are empty in the source also appear in the
      // destination.
      if (!QFileInfo(target).isDir()) makeFolder(target);
      applyBundle(entry.absoluteFilePath(), target);
      continue;
    }
    makeFolder(to);
    // exists() follows links and is false for a dangling one, hence the second test. The old file
    // has to go first because QFile::copy does not overwrite.
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink()) {
      if (!QFile::remove(target)) fail(QStringLiteral("Cannot replace %1").arg(target));
    }
    // When the direct copy fails, the content is read and written by hand before giving up.
    if (!QFile::copy(entry.absoluteFilePath(), target)) {
      QFile in(entry.absoluteFilePath());
      if (!in.open(QIODevice::ReadOnly)) fail(QStringLiteral("Cannot read %1").arg(entry.absoluteFilePath()));
      writeFile(target, in.readAll());
    }
  }
}

// The script loops while tasklist still shows the process id: find then returns 0, so "if not
// errorlevel 1" holds and it waits another second. Only afterwards does it copy, start the
// program, remove the staging folder and lastly delete itself. Only lines that take a value go
// through arg, so the batch variables in the others stay untouched.
QByteArray windowsBatchScript(qint64 pid, const QString& stagingDir, const QString& installDir, const QString& executableName) {
  return crlfLines({
      QStringLiteral("@echo off"),
      QStringLiteral("setlocal"),
      QStringLiteral("set \"PID=%1\"").arg(pid),
      QStringLiteral("set \"SRC=%1\"").arg(QDir::toNativeSeparators(QDir::cleanPath(stagingDir))),
      QStringLiteral("set \"DST=%1\"").arg(QDir::toNativeSeparators(QDir::cleanPath(installDir))),
      QStringLiteral("set \"EXE=%1\"").arg(executableName),
      QStringLiteral(":wait"),
      QStringLiteral("tasklist /FI \"PID eq %PID%\" | find \"%PID%\" >nul"),
      QStringLiteral("if not errorlevel 1 ("),
      QStringLiteral("  timeout /T 1 /NOBREAK >nul"),
      QStringLiteral("  goto wait"),
      QStringLiteral(")"),
      QStringLiteral("xcopy \"%SRC%\\*\" \"%DST%\\\" /E /H /C /I /Y >nul"),
      QStringLiteral("start \"\" \"%DST%\\%EXE%\""),
      QStringLiteral("rmdir /S /Q \"%SRC%\""),
      QStringLiteral("del \"%~f0\""),
      QString(),
  });
}

// Window style 0 hides the console and False means not waiting for it, so the script goes on to
// delete itself. Inside a VBScript string a doubled quote stands for one, so the command becomes
// cmd /c "path".
QByteArray windowsVbsScript(const QString& batchPath) {
  return crlfLines({
      QStringLiteral("Set shell = CreateObject(\"WScript.Shell\")"),
      QStringLiteral("shell.Run \"cmd /c \"\"%1\"\"\", 0, False").arg(QDir::toNativeSeparators(QDir::cleanPath(batchPath))),
      QStringLiteral("Set fso = CreateObject(\"Scripting.FileSystemObject\")"),
      QStringLiteral("fso.DeleteFile WScript.ScriptFullName, True"),
      QString(),
  });
}

QString createWindowsUpdateScript(const QString& stagingDir, const QString& installDir, const QString& executableName,
                                  qint64 pid, qint64 nowMs) {
  // Both files share one base name; with nowMs 1700 it ends in "_1700", which keeps runs at
  // different times apart.
  const QString base = QDir(installDir).filePath(QStringLiteral("_korvane_update_%1").arg(nowMs));
  const QString batch = base + QStringLiteral(".bat");
  const QString vbs = base + QStringLiteral(".vbs");
  writeFile(batch, windowsBatchScript(pid, stagingDir, installDir, executableName));
  writeFile(vbs, windowsVbsScript(batch));
  return vbs;
}

// Every staged file is first copied under a temporary suffix, and the moves begin only when all
// copies have succeeded, so a failed copy leaves the installed files as they were. In the inner sh
// -c calls, $0 is the installation folder and the found paths are the arguments. kill -0 sends no
// signal and only tests whether the process can be signalled. finish leaves the staging folder
// before deleting it.
QByteArray linuxApplyScript() {
  return QByteArrayLiteral(
      "#!/bin/sh\n"
      "# Applies a staged update: waits for the old process to end, copies the staged\n"
      "# tree beside the installed files, moves the copies over them and starts the\n"
      "# new program. When a step fails, the copies are removed, a note of the failure\n"
      "# is left for the program, and the old program starts again. The staging\n"
      "# folder and this script are removed either way.\n"
      "# Usage: sh SCRIPT PID STAGING INSTALL PROGRAM\n"
      "pid=$1\n"
      "src=$2\n"
      "dst=$3\n"
      "exe=$4\n"
      "while kill -0 \"$pid\" 2>/dev/null; do\n"
      "  sleep 1\n"
      "done\n"
      "finish() {\n"
      "  cd / || :\n"
      "  \"$dst/$exe\" </dev/null >/dev/null 2>&1 &\n"
      "  rm -rf -- \"$src\"\n"
      "  rm -f -- \"$0\"\n"
      "}\n"
      "fail() {\n"
      "  (cd \"$src\" && find . ! -type d -exec sh -c 'for f; do rm -f -- \"$0/$f.tavrel-new\"; done' \"$dst\" {} +)\n"
      "  printf '%s\\n' \"$1\" > \"$dst/_korvane_update_failed\"\n"
      "  finish\n"
      "  exit 1\n"
      "}\n"
      "cd \"$src\" || fail \"the staged update is missing\"\n"
      "find . -type d -exec sh -c 'for d; do mkdir -p \"$0/$d\" || exit 1; done' \"$dst\" {} + ||\n"
      "  fail \"a folder could not be created\"\n"
      "find . ! -type d -exec sh -c 'for f; do cp -p \"$f\" \"$0/$f.tavrel-new\" || exit 1; done' \"$dst\" {} + ||\n"
      "  fail \"a file could not be copied\"\n"
      "find . ! -type d -exec sh -c 'for f; do mv -f \"$0/$f.tavrel-new\" \"$0/$f\" || exit 1; done' \"$dst\" {} + ||\n"
      "  fail \"a file could not be replaced\"\n"
      "finish\n");
}

// Gets no execute bit, since the script is run by passing its path to sh.
QString createLinuxUpdateScript(const QString& installDir, qint64 nowMs) {
  const QString path = QDir(installDir).filePath(QStringLiteral("_korvane_update_%1.sh").arg(nowMs));
  writeFile(path, linuxApplyScript());
  return path;
}

}  // namespace update_installer

/*
 * Builds the two things an update reads: a bundle, written with libzip from a list of ZipEntry,
 * and the index as JSON, where index() takes the objects that entry() makes.
 */
#pragma once

// ZIP archives and release indexes for the self-update tests.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <stdexcept>

#include <zip.h>

namespace update_testing {

// An aggregate, so {"data/app.so", "new library"} is enough for a plain file. For a symlink
// `content` is the link's target; for a folder just the name is used.
struct ZipEntry {
  QString name;
  QByteArray content;
  bool folder = false;
  bool symlink = false;
  quint32 mode = 0;     // Unix permission bits, 0: none recorded
  bool stored = false;  // uncompressed
};

inline void writeZip(const QString& path, const QList<ZipEntry>& entries) {
  int error = 0;
  // ZIP_TRUNCATE starts an existing file afresh instead of adding to it.
  zip_t* archive = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("cannot create zip");
  for (const ZipEntry& entry : entries) {
    const QByteArray name = entry.name.toUtf8();
    if (entry.folder) {
      zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
      continue;
    }
    // libzip keeps the pointer without copying and reads the data in zip_close(), so `entries`
    // must stay unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, entry.content.constData(), zip_uint64_t(entry.content.size()), 0);
    const zip_int64_t index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) throw std::runtime_error("cannot add " + name.toStdString());
    if (entry.symlink) zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, 0120777u << 16);
    // Unix file modes sit in the upper 16 bits, here with the type for a regular file: 0755 is
    // stored as 0100755. It would overwrite the link type set above, so `mode` and `symlink` do
    // not go together.
    if (entry.mode) zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (0100000u | entry.mode) << 16);
    if (entry.stored) zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
  }
  // The archive is written to disk here, so errors in writing show up at this call.
  if (zip_close(archive) != 0) throw std::runtime_error("cannot write zip");
}

// The URL is a JSON value, so a test can also pass null or a wrong type. Without `win` the key is
// present and null.
inline QJsonObject entry(const QString& version, const QString& shortVersion, const QJsonValue& linuxUrl,
                         const QJsonValue& win = QJsonValue(QJsonValue::Null)) {
  return {{"version", version}, {"short_version", shortVersion}, {"linux", QJsonObject{{"url", linuxUrl}}}, {"win", win}};
}

inline QJsonObject index(const QJsonArray& stable, const QJsonArray& dev = {}, const QString& latest = "1.2.0",
                         const QString& minimum = "1.0.0") {
  // Stable and dev share this object: "1.2.0" gives the version "1.2.0 (stable)" and the short
  // version "1.2.0" for both. It is not derived from the lists, so a test must keep the two in
  // step itself.
  const QJsonObject channel{{"version", latest + " (stable)"}, {"short_version", latest}, {"linux", QJsonObject{{"url", ""}}}};
  return {{"spec", QJsonObject{{"schema_version", "1"}}},
          {"policy", QJsonObject{{"update", QJsonObject{{"min_version", QJsonObject{{"min_stable", minimum},
                                                                                     {"min_short_stable", minimum},
                                                                                     {"min_dev", minimum},
                                                                                     {"min_short_dev", minimum}}}}}}},
          {"latest", QJsonObject{{"stable", channel}, {"dev", channel}}},
          {"versions", QJsonObject{{"stable", stable}, {"dev", dev}}}};
}

}  // namespace update_testing

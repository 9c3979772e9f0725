/*
 * Looks up the MIME type from the name alone, so the file is never opened and need not exist.
 */
#include "data/messages/datasources/mime_types.h"

#include <QMimeDatabase>

std::optional<QString> mimeTypeForFileName(const QString& fileName) {
  static const QMimeDatabase database;
  const QMimeType type = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
  // The database answers an unmatched name with its default type rather than an invalid one, so
  // both count as no answer.
  if (!type.isValid() || type.isDefault()) return std::nullopt;
  return type.name();
}

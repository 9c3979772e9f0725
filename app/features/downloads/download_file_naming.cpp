/*
 * Works out what a download is called, which type it has and whether opening it would run code. A
 * name taken from a link by fileNameFromHref() can still hold separators and unwanted characters;
 * storedFileName() drops folders, splits off the extension, cleans both parts and shortens only
 * the base, so the suffix and extension survive. The type lookup uses a fixed table, while
 * fileRunsCode() also looks at the file on disk. Nothing here creates or renames files.
 */
#include "features/downloads/download_file_naming.h"

#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QMimeType>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace download_files {

namespace {

// Must stay ASCII: storedFileName() cuts it by characters to fit a number of bytes.
const QString kFallbackName = QStringLiteral("downloaded_file");
// Longer "extensions" are part of the name.
constexpr int kMaxExtensionLength = 16;

bool isRemoved(QChar c) {
  static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
  if (forbidden.contains(c)) return true;
  // Covers control codes such as NUL, tab and newline. The direction characters below belong to
  // another Unicode category, so they are tested by number.
  if (c.category() == QChar::Other_Control) return true;
  // For example, with U+202E after "photo", the rest "gnp.exe" is displayed as "exe.png".
  const char16_t u = c.unicode();
  // Direction overrides and isolates can make a name read as another.
  return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E || u == 0x200F;
}

QString withoutRemoved(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (!isRemoved(c)) out += c;
  }
  return out;
}

// Cuts the text to at most `bytes` UTF-8 bytes without splitting a character.
QString cutToBytes(const QString& text, int bytes) {
  if (text.toUtf8().size() <= bytes) return text;
  QString out;
  int used = 0;
  for (int i = 0; i < text.size(); ++i) {
    // A character beyond U+FFFF takes two QChars and four UTF-8 bytes, so the pair is measured and
    // copied as one. With 5 bytes allowed, "ab" plus an emoji would need 6 and is cut to "ab".
    const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
    const QString piece = pair ? text.mid(i, 2) : text.mid(i, 1);
    const int size = int(piece.toUtf8().size());
    if (used + size > bytes) break;
    out += piece;
    used += size;
    if (pair) ++i;
  }
  return out;
}

// Dots and blanks are skipped in one loop because they can alternate: ". .a" becomes "a". A
// leading dot would hide the file on Unix, and a name of dots alone could mean a folder.
QString stripLeading(QString text) {
  int start = 0;
  while (start < text.size() && (text[start] == QLatin1Char('.') || text[start].isSpace())) ++start;
  return text.mid(start).trimmed();
}

}  // namespace

QString fileNameFromHref(const QString& href) {
  const QUrl url(href.trimmed());
  // Stays encoded until after the split, so an escaped slash doesn't end the segment:
  // "a/b%2Fc.pdf" gives "b/c.pdf", which storedFileName() later reduces to "c.pdf".
  QString path = url.path(QUrl::FullyEncoded);
  // A link with only a host or a query has no path; its raw text is split instead.
  if (path.isEmpty()) path = href.trimmed();
  const QString segment = path.section(QLatin1Char('/'), -1);
  return QUrl::fromPercentEncoding(segment.toUtf8());
}

std::optional<QString> extensionOf(const QString& name) {
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  // Position 0 is a leading dot and -1 means no dot. "archive.tar.GZ" gives "gz"; ".profile" and
  // "name." give none.
  if (dot <= 0 || dot == name.size() - 1) return std::nullopt;
  return name.mid(dot + 1).toLower();
}

QString storedFileName(const QString& given, const QString& suffix, int maxBytes) {
  // A bare name: whatever a separator puts before it is dropped.
  const QString name = given.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
  QString base = name;
  QString extension;
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot > 0) {
    // Cleaned before it is measured, so removed characters don't count towards the limit: "P?DF"
    // becomes "pdf". For "name." the candidate is empty, and the final dot is dropped with it.
    const QString candidate = withoutRemoved(name.mid(dot + 1)).trimmed().toLower();
    // Otherwise base keeps the whole name, dot and letter case included.
    if (candidate.size() <= kMaxExtensionLength) {
      base = name.left(dot);
      extension = candidate;
    }
  }
  base = stripLeading(withoutRemoved(base));
  if (base.isEmpty()) base = kFallbackName;
  const QString tail = suffix + (extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
  // An extension takes at most 49 bytes with its dot (16 units of up to 3 bytes), so the default
  // limit and no suffix leave at least 206 for the base. With a limit of 20 and " (1)",
  // "holiday-pictures.JPG" has an 8-byte tail and 12 bytes of room, giving "holiday-pict (1).jpg".
  const int room = maxBytes - int(tail.toUtf8().size());
  base = cutToBytes(base, std::max(room, 1)).trimmed();
  // The cut leaves nothing when the first character alone needs more bytes than there is room for.
  if (base.isEmpty()) base = kFallbackName.left(std::max(room, 1));
  return base + tail;
}

QString mimeTypeForExtension(const QString& extension) {
  static const QHash<QString, QString> types = {
      {QStringLiteral("aac"), QStringLiteral("audio/aac")},
      {QStringLiteral("apng"), QStringLiteral("image/apng")},
      {QStringLiteral("asice"), QStringLiteral("application/vnd.etsi.asic-e+zip")},
      {QStringLiteral("asics"), QStringLiteral("application/vnd.etsi.asic-s+zip")},
      {QStringLiteral("avi"), QStringLiteral("video/x-msvideo")},
      {QStringLiteral("avif"), QStringLiteral("image/avif")},
      {QStringLiteral("bmp"), QStringLiteral("image/bmp")},
      {QStringLiteral("csv"), QStringLiteral("text/csv")},
      {QStringLiteral("epub"), QStringLiteral("application/epub+zip")},
      {QStringLiteral("gif"), QStringLiteral("image/gif")},
      {QStringLiteral("heic"), QStringLiteral("image/heic")},
      {QStringLiteral("heif"), QStringLiteral("image/heif")},
      {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
      {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
      {QStringLiteral("json"), QStringLiteral("application/json")},
      {QStringLiteral("md"), QStringLiteral("text/markdown")},
      {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
      {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
      {QStringLiteral("mpeg"), QStringLiteral("video/mpeg")},
      {QStringLiteral("odp"), QStringLiteral("application/vnd.oasis.opendocument.presentation")},
      {QStringLiteral("ods"), QStringLiteral("application/vnd.oasis.opendocument.spreadsheet")},
      {QStringLiteral("odt"), QStringLiteral("application/vnd.oasis.opendocument.text")},
      {QStringLiteral("otf"), QStringLiteral("font/otf")},
      {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
      {QStringLiteral("png"), QStringLiteral("image/png")},
      {QStringLiteral("ppt"), QStringLiteral("application/vnd.ms-powerpoint")},
      {QStringLiteral("pptx"), QStringLiteral("application/vnd.ms-powerpoint")},
      {QStringLiteral("rar"), QStringLiteral("application/vnd.rar")},
      {QStringLiteral("sql"), QStringLiteral("application/sql")},
      {QStringLiteral("svg"), QStringLiteral("image/svg+xml")},
      {QStringLiteral("txt"), QStringLiteral("text/plain")},
      {QStringLiteral("ttf"), QStringLiteral("font/ttf")},
      {QStringLiteral("webm"), QStringLiteral("video/webm")},
      {QStringLiteral("webp"), QStringLiteral("image/webp")},
      {QStringLiteral("xml"), QStringLiteral("application/xml")},
      {QStringLiteral("yaml"), QStringLiteral("application/yaml")},
      {QStringLiteral("yml"), QStringLiteral("application/yaml")},
      {QStringLiteral("zip"), QStringLiteral("application/zip")},
      {QStringLiteral("xls"), QStringLiteral("application/vnd.ms-excel")},
      {QStringLiteral("xlsx"), QStringLiteral("application/vnd.ms-excel")},
      {QStringLiteral("doc"), QStringLiteral("application/msword")},
      {QStringLiteral("docx"), QStringLiteral("application/msword")},
  };
  // Expects the extension without its dot, in any letter case.
  return types.value(extension.toLower(), QStringLiteral("application/octet-stream"));
}

bool fileRunsCode(const QString& path) {
  static const QStringList codeTypes = {
      QStringLiteral("application/x-executable"),     QStringLiteral("application/x-pie-executable"),
      QStringLiteral("application/x-sharedlib"),      QStringLiteral("application/x-object"),
      QStringLiteral("application/x-shellscript"),    QStringLiteral("application/x-desktop"),
      QStringLiteral("application/x-ms-dos-executable"), QStringLiteral("application/x-msdownload"),
      QStringLiteral("application/x-msi"),            QStringLiteral("application/x-ms-shortcut"),
      QStringLiteral("application/x-bat"),            QStringLiteral("application/x-java-archive"),
      QStringLiteral("application/java-archive"),     QStringLiteral("application/x-java-jnlp-file"),
      QStringLiteral("application/vnd.appimage"),     QStringLiteral("application/x-iso9660-appimage"),
      QStringLiteral("application/x-perl"),           QStringLiteral("text/x-python"),
      QStringLiteral("text/x-python3"),               QStringLiteral("application/x-ruby"),
      QStringLiteral("application/x-php"),            QStringLiteral("application/x-powershell"),
      QStringLiteral("text/vbscript"),                QStringLiteral("application/x-mswinurl"),
  };
  // Compared with a lower-cased suffix that has no dot, so new entries must be written the same
  // way.
  static const QSet<QString> codeSuffixes = {
      QStringLiteral("exe"), QStringLiteral("msi"),  QStringLiteral("bat"),  QStringLiteral("cmd"),
      QStringLiteral("com"), QStringLiteral("scr"),  QStringLiteral("pif"),  QStringLiteral("ps1"),
      QStringLiteral("vbs"), QStringLiteral("vbe"),  QStringLiteral("wsf"),  QStringLiteral("jse"),
      QStringLiteral("hta"), QStringLiteral("lnk"),  QStringLiteral("jar"),  QStringLiteral("jnlp"),
      QStringLiteral("appimage"), QStringLiteral("desktop"), QStringLiteral("sh"), QStringLiteral("run"),
      QStringLiteral("bin"), QStringLiteral("so"),   QStringLiteral("dll"),  QStringLiteral("py"),
      QStringLiteral("pl"),  QStringLiteral("rb"),   QStringLiteral("elf"),  QStringLiteral("out"),
  };
  const QFileInfo info(path);
  // Only the part after the last dot counts, so "report.pdf.exe" is judged as "exe". This needs
  // neither the file nor the type database.
  if (codeSuffixes.contains(info.suffix().toLower())) return true;
  const QMimeDatabase database;
  const auto isCode = [](const QMimeType& type) {
    for (const QString& name : codeTypes) {
      // inherits() accepts the type itself as well as its descendants, so a subtype of a listed
      // type needs no entry of its own.
      if (type.inherits(name)) return true;
    }
    return false;
  };
  // Extension and content are looked up separately because they can disagree: a shell script named
  // "notes.txt" passes by name but can be recognized by its content. The execute permission counts
  // whatever the type, and isFile() keeps folders out, since they usually carry that permission
  // too.
  return isCode(database.mimeTypeForFile(info, QMimeDatabase::MatchExtension)) ||
         isCode(database.mimeTypeForFile(info, QMimeDatabase::MatchContent)) ||
         (info.isFile() && info.isExecutable());
}

}  // namespace download_files

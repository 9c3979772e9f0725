#pragma once

// How a downloaded file is named, stored and judged before it is opened.

#include <QString>

#include <optional>

namespace download_files {

// The last path segment of the href, percent-escapes decoded.
QString fileNameFromHref(const QString& href);

// The extension of a name: after its last ".", lower-cased; none when the name has no
// "." besides a leading one, or ends with it.
std::optional<QString> extensionOf(const QString& name);

// The bare name a download is stored under: no path separators, no characters that
// some file systems refuse, no control or direction characters, no leading dots or
// blanks, "downloaded_file" when nothing is left, the extension lower-cased, and at
// most `maxBytes` UTF-8 bytes once `suffix` (such as " (1)") is put before the extension.
QString storedFileName(const QString& name, const QString& suffix = {}, int maxBytes = 255);

// The standard type of a known extension, else "application/octet-stream".
QString mimeTypeForExtension(const QString& extension);

// Whether opening the file would run code: programs, libraries, scripts, desktop
// entries, Windows programs, Java archives, AppImages; judged by name and content.
bool fileRunsCode(const QString& path);

}  // namespace download_files

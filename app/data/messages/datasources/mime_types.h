#pragma once

#include <QString>

#include <optional>

// The MIME type of a file by the extension of its name; none when the
// extension is missing or unknown.
std::optional<QString> mimeTypeForFileName(const QString& fileName);

#pragma once

#include "core/enums/upload_file_type.h"

#include <QString>

// One attachment link of a message under edit.
struct EditingAttachment {
  QString fileName;     // the link text
  QString extension;    // after the last "." of fileName, as written; fileName when it has none
  QString url;          // the link target
  UploadFileType type = UploadFileType::file;  // image when the extension is an image one, as written
  QString rawMarkdown;  // the whole link as written: "[", text, "](", target, ")"

  friend bool operator==(const EditingAttachment&, const EditingAttachment&) = default;
};

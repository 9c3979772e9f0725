#pragma once

// What the system clipboard holds, read once per paste: its items with the
// MIME types each can give, and its plain text.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QIODevice;
class QMimeData;

// One item of the clipboard: a copied file, or contents held in memory.
struct ClipboardItem {
  QStringList formats;                  // MIME types, in the item's order
  std::optional<QString> filePath;      // a file-backed item (a copied local file)
  std::optional<QString> suggestedName;  // the name the copying program proposed
  QHash<QString, QByteArray> contents;  // in-memory contents by format

  bool canProvide(const QString& format) const { return formats.contains(format); }
  // The item's data in that format as a stream (a file, or the bytes in memory);
  // null when it cannot be opened.
  std::unique_ptr<QIODevice> open(const QString& format) const;
};

struct ClipboardReader {
  QList<ClipboardItem> items;
  // Present when the clipboard offers plain text; may be empty.
  std::optional<QString> text;
};

// The platform's system clipboard.
class SystemClipboard {
 public:
  virtual ~SystemClipboard() = default;
  virtual QCoro::Task<ClipboardReader> read() = 0;
};

// The MIME type of a copied file by its extension, for the image and document
// types a paste takes; none for others.
std::optional<QString> pasteFormatForFileName(const QString& fileName);

// The items of Qt's clipboard data: one per copied local file (text/uri-list),
// typed by its extension, then the in-memory image and document contents.
ClipboardReader readMimeData(const QMimeData& data);

// The application's clipboard (QGuiApplication::clipboard()).
class QtSystemClipboard : public SystemClipboard {
 public:
  QCoro::Task<ClipboardReader> read() override;
};

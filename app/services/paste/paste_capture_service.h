#pragma once

#include "domain/messages/entities/platform_file.h"
#include "services/paste/system_clipboard.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

// What a paste takes from the clipboard.
struct PasteCapture {
  enum class Kind { none, image, document, text };
  Kind kind = Kind::none;
  PlatformFile file;  // image: name, size, bytes; document: the temporary copy's path, name, size
  QString text;
};

// Reads the system clipboard for a paste into the composer: every local file it
// names, in its order; else an image before a document, a document before
// text. Images are read into memory; documents are copied, chunk by chunk and
// off the UI thread, into a new "pasted_" folder of the temporary folder that
// only the user can read.
class PasteCaptureService {
 public:
  struct SpoolResult {
    QString path;
    QString fileName;
    qint64 bytesWritten = 0;
  };

  explicit PasteCaptureService(std::shared_ptr<SystemClipboard> clipboard);

  // What the paste takes: one capture per copied file, or one image, document
  // or text; empty when the clipboard holds nothing usable. Fails with the
  // failure of reading the clipboard, an image or a document.
  QCoro::Task<QList<PasteCapture>> captureNow();

  static const QStringList& imageFormats();
  static const QStringList& documentFormats();
  // A copied local file of any other type is a document too.
  static const QString& anyFileFormat();

 private:
  std::shared_ptr<SystemClipboard> clipboard_;
};

// A name from the clipboard reduced to a bare file name; `fallback` when nothing is left.
QString pastedFileName(const QString& name, const QString& fallback);

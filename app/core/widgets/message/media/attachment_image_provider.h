#pragma once

#include <QByteArray>
#include <QObject>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QString>
#include <QUrl>

#include <optional>

// The preview source of an attachment tile: the in-memory image of the bytes
// when there are any, else the local file at `path`, else nothing (an empty
// URL). Bytes are kept under `key` (the upload's local id) for the image
// provider, the latest few only.
QUrl createAttachmentImageProvider(const QByteArray& bytes, const QString& path, const QString& key);

// Decodes kept attachment bytes off the UI thread, scaled to cover the requested size.
class AttachmentImageProvider : public QQuickImageProvider {
 public:
  static constexpr const char* kName = "attachment";
  AttachmentImageProvider();
  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

// A running upload's progress: sent / total clamped to 0..1 when both are
// known, the total is above 0 and the ratio is finite; none otherwise.
std::optional<double> computeAttachmentProgress(std::optional<qint64> bytesSent, std::optional<qint64> bytesTotal);
// The progress as a whole percent, "0%" to "100%".
QString attachmentPercentText(double progress);

// The attachment tiles' decisions as QML reads them. Reading it installs the
// attachment image provider on the engine.
class AttachmentSupport : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool ready READ ready CONSTANT)

 public:
  static AttachmentSupport* create(QQmlEngine* engine, QJSEngine*);

  // The attachment image provider is installed.
  bool ready() const { return true; }
  // -1 for no progress; a negative count stands for an absent one.
  Q_INVOKABLE double progress(double bytesSent, double bytesTotal) const;
  Q_INVOKABLE QString percentText(double progress) const { return attachmentPercentText(progress); }
  // The selected organization's base URL followed by the upload's server path.
  Q_INVOKABLE QString fullImageUrl(const QString& serverPath) const;
  // Opens the full-screen image page for the upload at that server path.
  Q_INVOKABLE void openFullScreenImage(const QString& serverPath) const;

 private:
  // No default constructor: QML must go through create(), which installs the image provider.
  explicit AttachmentSupport(QObject* parent) : QObject(parent) {}
};

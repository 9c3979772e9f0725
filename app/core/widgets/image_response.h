#pragma once

#include <QImage>
#include <QQuickImageProvider>
#include <QString>

#include <atomic>

// An image provider's answer that finishes once: with a picture or with an error.
class ImageLoadResponse : public QQuickImageResponse {
 public:
  QQuickTextureFactory* textureFactory() const override { return QQuickTextureFactory::textureFactoryForImage(image_); }
  QString errorString() const override { return error_; }

  void succeed(QImage image) {
    if (finished_.exchange(true)) return;
    image_ = std::move(image);
    Q_EMIT finished();
  }
  void fail(const QString& error) {
    if (finished_.exchange(true)) return;
    error_ = error;
    Q_EMIT finished();
  }
  // The engine frees a response only after its finished(), also a cancelled one.
  void cancel() override { fail(QStringLiteral("Cancelled")); }

 private:
  QImage image_;
  QString error_;
  std::atomic<bool> finished_ = false;
};

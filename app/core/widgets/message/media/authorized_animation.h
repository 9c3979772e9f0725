#pragma once

// An animated picture of a message (GIF, WebP) played from the bytes the authorized
// image loader fetched for it; it plays only while some of it is in its window.

#include <QBuffer>
#include <QImage>
#include <QMovie>
#include <QQmlEngine>
#include <QQuickPaintedItem>
#include <QTimer>

#include <memory>

class AuthorizedAnimation : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  // The picture's address as given to the authorized image loader.
  Q_PROPERTY(QString imageUrl READ imageUrl WRITE setImageUrl NOTIFY imageUrlChanged)
  // Whether the loader's bytes were found and hold more than one frame.
  Q_PROPERTY(bool animated READ animated NOTIFY animatedChanged)
  Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)

 public:
  explicit AuthorizedAnimation(QQuickItem* parent = nullptr);

  QString imageUrl() const { return imageUrl_; }
  void setImageUrl(const QString& url);
  bool animated() const { return movie_ != nullptr; }
  bool playing() const { return movie_ && movie_->state() == QMovie::Running; }

  // Takes the loader's bytes again (after the still picture loaded).
  Q_INVOKABLE void reload();

  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void imageUrlChanged();
  void animatedChanged();
  void playingChanged();

 private:
  void updatePlaying();

  QString imageUrl_;
  QByteArray bytes_;
  std::unique_ptr<QBuffer> buffer_;
  std::unique_ptr<QMovie> movie_;
  QImage frame_;
  QTimer visibility_;
};

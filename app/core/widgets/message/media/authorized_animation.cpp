/*
 * Plays an animated picture from bytes the image loader has already fetched, without any request
 * of its own. reload looks the address up in the loader's shared cache and builds a movie over a
 * private copy; each new frame is stored and painted. A timer runs while there is a movie and
 * pauses or resumes it as the item leaves or enters the window. Bytes, buffer and movie depend on
 * each other in that order, so they are released from the movie backwards.
 */
#include "core/widgets/message/media/authorized_animation.h"

#include <QPainter>
#include <QQuickWindow>
#include <QUrl>

#include "core/widgets/message/media/authorized_image_provider.h"

// Scrolling a parent moves the item without a visibility signal, so its place is also checked
// every 400 ms.
AuthorizedAnimation::AuthorizedAnimation(QQuickItem* parent) : QQuickPaintedItem(parent) {
  visibility_.setInterval(400);
  connect(&visibility_, &QTimer::timeout, this, &AuthorizedAnimation::updatePlaying);
  connect(this, &QQuickItem::visibleChanged, this, &AuthorizedAnimation::updatePlaying);
}

void AuthorizedAnimation::setImageUrl(const QString& url) {
  if (url == imageUrl_) return;
  imageUrl_ = url;
  Q_EMIT imageUrlChanged();
  reload();
}

// Finds nothing until the loader has cached the picture, which is why it can be called again
// later.
void AuthorizedAnimation::reload() {
  const bool was = movie_ != nullptr;
  movie_.reset();
  buffer_.reset();
  frame_ = {};
  visibility_.stop();
  // The loader keeps the bytes of the pictures it fetched, keyed by their address.
  const QUrl url(imageUrl_.trimmed(), QUrl::StrictMode);
  if (url.isValid() && !imageUrl_.isEmpty()) {
    if (auto bytes = authorized_media::AuthorizedImageProvider::sharedCache()->take(url.toString(QUrl::FullyEncoded))) {
      // The member keeps the data alive under the buffer even after the cache drops its entry.
      bytes_ = *bytes;
      buffer_ = std::make_unique<QBuffer>(&bytes_);
      buffer_->open(QIODevice::ReadOnly);
      auto movie = std::make_unique<QMovie>(buffer_.get());
      movie->setCacheMode(QMovie::CacheNone);
      // A count of 0 means the format cannot tell its number of frames, so just a count of 1 is
      // taken as a still picture.
      if (movie->isValid() && movie->frameCount() != 1) {
        movie_ = std::move(movie);
        connect(movie_.get(), &QMovie::frameChanged, this, [this] {
          frame_ = movie_->currentImage();
          update();
        });
        connect(movie_.get(), &QMovie::stateChanged, this, &AuthorizedAnimation::playingChanged);
        // Gives paint a first frame even if the item is off screen and the movie does not start.
        movie_->jumpToFrame(0);
        frame_ = movie_->currentImage();
        visibility_.start();
      } else {
        buffer_.reset();
        bytes_.clear();
      }
    }
  }
  if (was || movie_) Q_EMIT animatedChanged();
  updatePlaying();
  update();
}

void AuthorizedAnimation::updatePlaying() {
  if (!movie_) return;
  bool shown = isVisible() && window() && width() > 0 && height() > 0;
  if (shown) {
    // Some of it lies inside the window.
    const QRectF onScreen = mapRectToScene(QRectF(0, 0, width(), height()));
    shown = onScreen.intersects(QRectF(0, 0, window()->width(), window()->height()));
  }
  if (shown && movie_->state() != QMovie::Running) {
    // A paused movie goes on from the frame it stopped at; start is for one that is not running
    // yet or has ended.
    if (movie_->state() == QMovie::Paused) movie_->setPaused(false);
    else movie_->start();
  } else if (!shown && movie_->state() == QMovie::Running) {
    movie_->setPaused(true);
  }
}

void AuthorizedAnimation::paint(QPainter* painter) {
  if (frame_.isNull()) return;
  // Fits the frame inside the item and centres it: a 100x100 frame in a 300x200 item is drawn at
  // 200x200, 50 from the left.
  const QSizeF size = QSizeF(frame_.size()).scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
  const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(target, frame_);
}

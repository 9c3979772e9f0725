#pragma once

#include <QByteArray>
#include <QObject>
#include <QQmlEngine>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <utility>

// The QML side of the authorized image provider: installs it on first use and gives
// the provider's address of an image.
class AuthorizedImages : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  static AuthorizedImages* create(QQmlEngine* engine, QJSEngine*);

  // "image://authorized/<percent-encoded address>"; empty for an empty address.
  Q_INVOKABLE QUrl url(const QString& imageUrl) const;
  // The provider's address of a link card's picture, fetched without credentials.
  Q_INVOKABLE QUrl publicUrl(const QString& imageUrl) const;
  // Whether a picture fetched without credentials may be asked for at all (an outside
  // address; in loopback-only runs, this machine only).
  Q_INVOKABLE bool mayFetchPublic(const QString& imageUrl) const;
  // The address of an image to show full size: the given bytes when there are any
  // (kept with the recent images), else the image at `imageUrl`.
  Q_INVOKABLE QUrl fullImageUrl(const QString& imageUrl, const QVariant& bytes) const;
  // The size in bytes of an image at `imageUrl` that came but is no picture this
  // program can read; -1 when it is not known as such.
  Q_INVOKABLE double undecodableSize(const QString& imageUrl) const;

  // Where, in window coordinates, the image that opens the full-screen page was
  // shown; the page grows the image out of it. Taken once.
  Q_INVOKABLE void setOpeningRect(const QRectF& rect) { openingRect_ = rect; }
  Q_INVOKABLE QRectF takeOpeningRect() { return std::exchange(openingRect_, QRectF()); }

 private:
  // Made by create() only: QML then installs the provider on its engine.
  AuthorizedImages() = default;

  QRectF openingRect_;
};

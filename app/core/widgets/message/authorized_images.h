#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QUrl>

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
};

#pragma once

// The small decisions of the shared view components, kept out of QML.

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>

// An avatar URL as shown: absolute URLs unchanged; a relative path joined to
// the base URL with exactly one "/"; empty when there is nothing to show.
QUrl resolveAvatarUrl(const QString& avatarUrl, const QString& baseUrl);

// The unread counter's text: "" below 1, the count below 1000, else "999+".
QString unreadBadgeLabel(int count);

// The nearest state holder of that class provided above `view` (a context
// property named after the class with a lower-case first letter, or a
// property of an enclosing item holding such an object); null when none is.
QObject* maybeRead(QObject* view, const QString& className);

class ViewSupport : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  // Installs the round avatar pictures on the engine.
  static ViewSupport* create(QQmlEngine* engine, QJSEngine*);

  // Against the selected organization's base URL.
  Q_INVOKABLE QUrl avatarUrl(const QString& url) const;
  // The avatar at `url` (as avatarUrl resolves it) cut to a disc; empty when there is none.
  Q_INVOKABLE QUrl roundAvatarUrl(const QString& url) const;
  Q_INVOKABLE QString unreadBadgeLabel(int count) const { return ::unreadBadgeLabel(count); }
  Q_INVOKABLE QObject* maybeRead(QObject* view, const QString& className) const {
    return ::maybeRead(view, className);
  }
  // The characters of an emoji code ("1f600", "1f468-200d-1f469"); "" for an empty code.
  Q_INVOKABLE QString emojiFromCode(const QString& code) const;

 private:
  ViewSupport() = default;
};

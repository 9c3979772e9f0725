#pragma once

// The message views' small decisions, as QML sees them.

#include <QObject>
#include <QPointF>
#include <QQmlEngine>
#include <QSizeF>
#include <QVariantMap>

class QQuickItem;

class MessageViews : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit MessageViews(QObject* parent = nullptr) : QObject(parent) {}

  // The characters of an emoji code ("1f600", "1f468-200d-1f469"); U+FFFD when unreadable.
  Q_INVOKABLE QString emojiText(const QString& code) const;
  // {"down", "left", "right", "top", "bottom"}: the card's offsets in the window
  // (right for an own message, left otherwise; top when down, bottom when up).
  Q_INVOKABLE QVariantMap messageMenuPlacement(const QSizeF& window, const QPointF& pointer, bool isMyMessage) const;
  Q_INVOKABLE QVariantMap chatMenuPlacement(const QSizeF& window, const QPointF& pointer) const;
  // The name the server knows for a quick reaction: ":thumbs_up:" gives "thumbs_up".
  Q_INVOKABLE QString reactionName(const QString& popularName) const;
  // The popular emojis: {"name", "code", "spokenName"} each, in order.
  Q_INVOKABLE QVariantList popularEmojis() const;
  // Opens the readers dialog of a message over `context`'s window, with a
  // readers holder of its own that is closed with the dialog; the dialog.
  Q_INVOKABLE QObject* showReaders(QQuickItem* context, double messageId) const;
};

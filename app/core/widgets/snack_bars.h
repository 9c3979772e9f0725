#pragma once

// Error snack bars: the text an error shows, and the host that shows it.

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

#include <exception>
#include <functional>

// "Error" in the current language, unless the error says more: an HTTP error's
// response body {"msg": ...}, else its non-blank message; a server error's msg.
QString errorSnackBarText(const std::exception_ptr& error);

// Red 500, the fill of error snack bars.
inline const QColor kErrorSnackBarColor = QColor(0xF4, 0x43, 0x36);

class SnackBars : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  static SnackBars* instance();
  static SnackBars* create(QQmlEngine*, QJSEngine*);

  // A SnackBarHost item (it has `show(text, color)`) announces itself here.
  Q_INVOKABLE void addHost(QQuickItem* host);
  Q_INVOKABLE void removeHost(QQuickItem* host);

  // Shows `error` (a text from a state holder; blank gives "Error") on the host
  // of the context item's window; without a host nothing happens.
  Q_INVOKABLE void showError(QQuickItem* context, const QVariant& error);
  void showError(QQuickItem* context, const std::exception_ptr& error);
  // Any other message, on `color`, for `durationMs`.
  Q_INVOKABLE void showMessage(QQuickItem* context, const QString& text, const QColor& color, int durationMs);
  // A message about the context item (a composer at the foot of the window),
  // shown just above it so that it covers none of it; `durationMs` 0 is the
  // host's own time.
  Q_INVOKABLE void showAbove(QQuickItem* context, const QString& text, const QColor& color, int durationMs = 0);

  // A message for the first host that announces itself (or the latest one now);
  // the text is made when shown, in the language of that moment.
  void showWhenShown(std::function<QString()> text);

  // The host that would show a snack bar for this item, or null.
  QQuickItem* hostFor(QQuickItem* context) const;

 private:
  // No default constructor: QML must take the shared instance through create().
  explicit SnackBars(QObject* parent) : QObject(parent) {}
  void show(QQuickItem* context, const QString& text);

  QList<QPointer<QQuickItem>> hosts_;
  QList<std::function<QString()>> pending_;
};

inline void showErrorSnackBar(QQuickItem* context, const std::exception_ptr& error) {
  SnackBars::instance()->showError(context, error);
}

#pragma once

// What assistive technology sees of the views: only items that are shown, and
// announcements of things that happen away from the focus (a new message, an error).

#include <QAccessible>
#include <QObject>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QString>

class QQuickItem;

class Accessibility : public QObject, public QAccessible::ActivationObserver {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // A screen reader (or a test) reads the accessibility tree.
  Q_PROPERTY(bool active READ active NOTIFY activeChanged)
  // The latest announcement; "" before the first.
  Q_PROPERTY(QString announcement READ announcement NOTIFY announced)

 public:
  static Accessibility* instance();
  static Accessibility* create(QQmlEngine*, QJSEngine*);

  bool active() const { return active_ || QAccessible::isActive(); }
  QString announcement() const { return announcement_; }

  // Qt 6.4 has no announcement event: the views show the text in a notification
  // item (its appearing is what a screen reader speaks).
  Q_INVOKABLE void announce(const QString& text);

  // Keeps Tab and Shift+Tab among the items inside `scope` while the focus is in
  // it and it is shown (a dialog, a menu). Once per scope; it ends with the scope.
  Q_INVOKABLE void trapFocus(QQuickItem* scope);

  // While `hold` is set, the keys stay inside `scope` (a modal dialog's item) whatever
  // behind it asks for them; popups and menus opened over it may take them.
  Q_INVOKABLE void holdKeys(QQuickItem* scope, bool hold);

  // Moves the keys to the next (or, `forward` false, the previous) shown and enabled
  // Tab stop inside `scope`, from the focused item when it is inside, else from the
  // start; wraps around. False when `scope` holds none.
  Q_INVOKABLE bool focusNextInside(QQuickItem* scope, bool forward = true);

  // Tab and Shift+Tab of a menu entry: the focus moves among the entries of the
  // nearest menu around `entry` (an overlay with `isMenu`), never out of it.
  Q_INVOKABLE bool focusNextInMenu(QQuickItem* entry, bool forward);

  // When a dialog or menu goes: gives the keys back to `target` (the item that had
  // them before it came), unless something opened since holds them outside `scope`.
  // A target hidden meanwhile hands them to its nearest shown ancestor.
  Q_INVOKABLE void giveFocusBack(QQuickWindow* window, QQuickItem* target, QQuickItem* scope);

  // Whether a mark `reach` px around `item` would show whole: inside the window and
  // inside every clipping item around it.
  Q_INVOKABLE bool roomAround(QQuickItem* item, qreal reach) const;

  // Makes every Qt Quick item and window expose only the children that are shown:
  // an item that is hidden, transparent or inside a hidden item is left out of the
  // tree with everything under it. Safe to call more than once.
  static void exposeShownItemsOnly();

  void accessibilityActiveChanged(bool active) override;

 Q_SIGNALS:
  void activeChanged();
  void announced(const QString& text);

 private:
  explicit Accessibility(QObject* parent) : QObject(parent) {}
  QString announcement_;
  bool active_ = false;
};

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
  // The focus reason for keys moved for the user: a Tab one (the control shows its
  // ring) while they work by keys, another one after a press of the pointer.
  Q_INVOKABLE int keysReason() const;
  bool workingByKeys() const { return byKeys_; }

  // Whether `item` is `scope` or lies inside it.
  Q_INVOKABLE bool holds(QQuickItem* scope, QQuickItem* item) const;

  // Gives the keys to `target` (its nearest shown ancestor while it is hidden), ringed
  // when the user works by keys.
  Q_INVOKABLE void passKeys(QQuickItem* target);

  // Scrolls the areas around `item` so that it and its ring show whole (for a control
  // inside a list's current row, which the list itself does not follow).
  Q_INVOKABLE void reveal(QQuickItem* item);

  // A screen, page or panel just opened, or its content replaced at the user's asking
  // (a panel, a sheet or a stack that stays open): the keys go to `first`, else to its
  // first Tab stop (else to the scope itself), and its name (`name`, else its own
  // accessible name, else its first heading's) is announced. Nothing moves while the keys
  // are already on an item inside it other than the scope itself.
  Q_INVOKABLE void enterScope(QQuickItem* scope, QQuickItem* first = nullptr, const QString& name = QString());
  // The same, unless the keys are on a shown item outside `scope` (a popup over it).
  Q_INVOKABLE void keysIfLost(QQuickItem* scope, QQuickItem* first = nullptr);
  // Says the name of a scope that took the keys itself as it opened (a dialog whose field
  // took them), as enterScope would: while the keys are inside it.
  Q_INVOKABLE void announceScope(QQuickItem* scope, const QString& name = QString());

  // The keys follow the pages of a StackView: when the keys were in its top page and
  // a page comes over it, they go to the new page (see enterScope); when that page
  // goes, back to the item that had them under it; when a page replaces the top one,
  // to the new page. Once per stack; it ends with the stack.
  Q_INVOKABLE void followPages(QQuickItem* stack);
  // A stack the user's key brought up (a branch's tab): the keys go to its top page
  // once it can take them, as to a page that came on top (see followPages).
  Q_INVOKABLE void enterPage(QQuickItem* stack);

  // The name a screen reader is told when `scope` opens.
  static QString scopeName(QQuickItem* scope);

  // Makes every Qt Quick item and window expose only the children that are shown:
  // an item that is hidden, transparent or inside a hidden item is left out of the
  // tree with everything under it. Safe to call more than once.
  static void exposeShownItemsOnly();

  void accessibilityActiveChanged(bool active) override;

 private Q_SLOTS:
  void pageChanged();

 protected:
  // Notes whether the user's latest input was a key or a press of the pointer.
  bool eventFilter(QObject* watched, QEvent* event) override;

 Q_SIGNALS:
  void activeChanged();
  void announced(const QString& text);

 private:
  explicit Accessibility(QObject* parent) : QObject(parent) {}
  QString announcement_;
  bool active_ = false;
  bool byKeys_ = false;
};

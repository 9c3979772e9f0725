#include "core/widgets/accessibility.h"

#include "core/widgets/keys_in_view.h"

#include <QCoreApplication>

#include <algorithm>
#include <functional>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <queue>

namespace {

// A text field's text as a screen reader may have it while the field hides it:
// one mask character for each character typed, the caret and selection as they are.
class MaskedText : public QAccessibleTextInterface {
 public:
  explicit MaskedText(std::function<QAccessibleTextInterface*()> inner) : inner_(std::move(inner)) {}

  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (QAccessibleTextInterface* i = inner_()) i->selection(index, start, end);
  }
  int selectionCount() const override { return call(&QAccessibleTextInterface::selectionCount, 0); }
  void addSelection(int start, int end) override {
    if (QAccessibleTextInterface* i = inner_()) i->addSelection(start, end);
  }
  void removeSelection(int index) override {
    if (QAccessibleTextInterface* i = inner_()) i->removeSelection(index);
  }
  void setSelection(int index, int start, int end) override {
    if (QAccessibleTextInterface* i = inner_()) i->setSelection(index, start, end);
  }
  int cursorPosition() const override { return call(&QAccessibleTextInterface::cursorPosition, 0); }
  void setCursorPosition(int position) override {
    if (QAccessibleTextInterface* i = inner_()) i->setCursorPosition(position);
  }
  QString text(int start, int end) const override {
    const int count = characterCount();
    start = std::clamp(start, 0, count);
    end = std::clamp(end < 0 ? count : end, start, count);
    return QString(end - start, QChar(0x25CF));
  }
  int characterCount() const override { return call(&QAccessibleTextInterface::characterCount, 0); }
  QRect characterRect(int offset) const override {
    QAccessibleTextInterface* i = inner_();
    return i ? i->characterRect(offset) : QRect();
  }
  int offsetAtPoint(const QPoint& point) const override {
    QAccessibleTextInterface* i = inner_();
    return i ? i->offsetAtPoint(point) : -1;
  }
  void scrollToSubstring(int start, int end) override {
    if (QAccessibleTextInterface* i = inner_()) i->scrollToSubstring(start, end);
  }
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    QAccessibleTextInterface* i = inner_();
    return i ? i->attributes(offset, start, end) : QString();
  }

 private:
  template <class R>
  R call(R (QAccessibleTextInterface::*method)() const, R fallback) const {
    QAccessibleTextInterface* i = inner_();
    return i ? (i->*method)() : fallback;
  }
  std::function<QAccessibleTextInterface*()> inner_;
};

// Whether `item`, under a list or grid view, belongs to a row the view shows now. A
// delegate the view has pooled for reuse or let go keeps its last place and its
// last row's content (the view only stops drawing it): it counts only when the
// view has it at that place. The header, footer and highlight count as shown.
bool holdsARow(QQuickItem* itemView, QQuickItem* item) {
  auto* content = itemView->property("contentItem").value<QQuickItem*>();
  QQuickItem* delegate = item;
  while (delegate && delegate->parentItem() != content) delegate = delegate->parentItem();
  if (!delegate) return true;
  for (const char* fixed : {"headerItem", "footerItem", "highlightItem"}) {
    if (itemView->property(fixed).value<QQuickItem*>() == delegate) return true;
  }
  int index = -1;
  QMetaObject::invokeMethod(itemView, "indexAt", Q_RETURN_ARG(int, index),
                            Q_ARG(qreal, delegate->x() + delegate->width() / 2),
                            Q_ARG(qreal, delegate->y() + delegate->height() / 2));
  if (index < 0) return false;
  QQuickItem* held = nullptr;
  QMetaObject::invokeMethod(itemView, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, held), Q_ARG(int, index));
  return held == delegate;
}

// Qt Quick lists every accessible item under an item, shown or not. This
// interface stands in front of Qt Quick's own one (kept in the cache under its id)
// and leaves out the children whose state says they are not shown.
//
// A text field that hides its text (a password) keeps it off the bus: Qt Quick's
// interface gives its real text, and drops `Accessible.name` while the text is
// hidden, so the name comes from the field's `accessibleName` property then.
class ShownOnlyInterface : public QAccessibleInterface {
 public:
  explicit ShownOnlyInterface(QAccessible::Id inner)
      : inner_(inner), masked_([this] {
          QAccessibleInterface* i = this->inner();
          return i ? i->textInterface() : nullptr;
        }) {}
  ~ShownOnlyInterface() override { QAccessible::deleteAccessibleInterface(inner_); }

  bool isValid() const override {
    QAccessibleInterface* i = inner();
    return i && i->isValid();
  }
  QObject* object() const override { return call(&QAccessibleInterface::object, static_cast<QObject*>(nullptr)); }
  QWindow* window() const override { return call(&QAccessibleInterface::window, static_cast<QWindow*>(nullptr)); }
  QList<std::pair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override {
    QAccessibleInterface* i = inner();
    return i ? i->relations(match) : QList<std::pair<QAccessibleInterface*, QAccessible::Relation>>();
  }
  QAccessibleInterface* focusChild() const override {
    return call(&QAccessibleInterface::focusChild, static_cast<QAccessibleInterface*>(nullptr));
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const auto children = shownChildren();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
      if ((*it)->rect().contains(x, y)) return *it;
    }
    return nullptr;
  }
  QAccessibleInterface* parent() const override {
    return call(&QAccessibleInterface::parent, static_cast<QAccessibleInterface*>(nullptr));
  }
  QAccessibleInterface* child(int index) const override {
    const auto children = shownChildren();
    return index >= 0 && index < children.size() ? children[index] : nullptr;
  }
  int childCount() const override { return int(shownChildren().size()); }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    const auto children = shownChildren();
    for (int i = 0; i < children.size(); ++i) {
      if (children[i] == child || (children[i]->object() && children[i]->object() == child->object())) return i;
    }
    return -1;
  }
  QString text(QAccessible::Text t) const override {
    QAccessibleInterface* i = inner();
    if (!i) return QString();
    if (hidesText()) {
      if (t == QAccessible::Value) return masked_.text(0, -1);
      if (t == QAccessible::Name) {
        const QString name = i->text(t);
        return name.isEmpty() ? i->object()->property("accessibleName").toString() : name;
      }
    }
    return i->text(t);
  }
  void setText(QAccessible::Text t, const QString& text) override {
    if (QAccessibleInterface* i = inner()) i->setText(t, text);
  }
  QRect rect() const override { return call(&QAccessibleInterface::rect, QRect()); }
  QAccessible::Role role() const override { return call(&QAccessibleInterface::role, QAccessible::NoRole); }
  QAccessible::State state() const override {
    QAccessible::State hidden;
    hidden.invisible = true;
    return call(&QAccessibleInterface::state, hidden);
  }
  QColor foregroundColor() const override { return call(&QAccessibleInterface::foregroundColor, QColor()); }
  QColor backgroundColor() const override { return call(&QAccessibleInterface::backgroundColor, QColor()); }
  void* interface_cast(QAccessible::InterfaceType type) override {
    QAccessibleInterface* i = inner();
    if (!i) return nullptr;
    void* own = i->interface_cast(type);
    if (own && type == QAccessible::TextInterface && hidesText())
      return static_cast<QAccessibleTextInterface*>(&masked_);
    return own;
  }

 private:
  QAccessibleInterface* inner() const { return QAccessible::accessibleInterface(inner_); }
  // A text input whose echo mode is not Normal.
  bool hidesText() const {
    QAccessibleInterface* i = inner();
    const QObject* o = i ? i->object() : nullptr;
    return o && o->inherits("QQuickTextInput") && o->property("echoMode").toInt() != 0;
  }
  template <class R>
  R call(R (QAccessibleInterface::*method)() const, R fallback) const {
    QAccessibleInterface* i = inner();
    return i ? (i->*method)() : fallback;
  }
  // The children of a scrolling list are its rows that are in view (not the ones
  // it keeps made beyond its edges or for reuse), in the order they are shown:
  // top to bottom, then left to right.
  QList<QAccessibleInterface*> shownChildren() const {
    QList<QAccessibleInterface*> out;
    QAccessibleInterface* i = inner();
    if (!i) return out;
    QObject* self = i->object();
    const bool scrolls = self && self->inherits("QQuickFlickable");
    auto* itemView = self && self->inherits("QQuickItemView") ? static_cast<QQuickItem*>(self) : nullptr;
    const QRect view = scrolls ? i->rect() : QRect();
    const int count = i->childCount();
    for (int n = 0; n < count; ++n) {
      QAccessibleInterface* c = i->child(n);
      if (!c || c->state().invisible) continue;
      if (scrolls && !view.intersects(c->rect())) continue;
      if (itemView && !holdsARow(itemView, qobject_cast<QQuickItem*>(c->object()))) continue;
      out.append(c);
    }
    if (scrolls) {
      std::stable_sort(out.begin(), out.end(), [](QAccessibleInterface* a, QAccessibleInterface* b) {
        const QRect ra = a->rect(), rb = b->rect();
        return ra.top() != rb.top() ? ra.top() < rb.top() : ra.left() < rb.left();
      });
    }
    return out;
  }

  QAccessible::Id inner_;
  MaskedText masked_;
};

bool inside(const QQuickItem* scope, const QQuickItem* item) {
  return item && (item == scope || scope->isAncestorOf(item));
}

// The Tab stop after (or before) `from` in the window's focus chain that lies inside
// `scope`, is shown and enabled; null when the chain comes round without one.
QQuickItem* stopInside(QQuickItem* scope, QQuickItem* from, bool forward) {
  QQuickItem* next = from;
  QQuickItem* firstOutside = nullptr;
  for (int steps = 0; steps < 2000; ++steps) {
    next = next->nextItemInFocusChain(forward);
    if (!next || next == from || next == firstOutside) return nullptr;
    if (next != scope && scope->isAncestorOf(next)) {
      if (next->isVisible() && next->isEnabled()) return next;
    } else if (!firstOutside) {
      firstOutside = next;
    }
  }
  return nullptr;
}

// Tab and Shift+Tab of the window, kept inside one item while the focus is there.
class FocusTrap : public QObject {
 public:
  explicit FocusTrap(QQuickItem* scope) : QObject(scope), scope_(scope) { setObjectName(name()); }
  // Found by name: the class has no meta-object of its own for findChild to test.
  static QString name() { return QStringLiteral("tavrelFocusTrap"); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !scope_ || !scope_->isVisible() || !scope_->window()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) return false;
    QQuickItem* from = scope_->window()->activeFocusItem();
    if (!inside(scope_, from)) return false;
    const bool forward = key->key() == Qt::Key_Tab && !key->modifiers().testFlag(Qt::ShiftModifier);
    if (QQuickItem* next = stopInside(scope_, from, forward))
      next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }

 private:
  QPointer<QQuickItem> scope_;
};

// Keeps the window's keys inside a shown modal dialog: when they go to an item behind it
// (a view that asks for them once its work ends, such as a send), they go back to where
// they were inside. A popup or a menu opened over the dialog takes them as it likes.
class KeyHold : public QObject {
 public:
  explicit KeyHold(QQuickItem* scope) : QObject(scope), scope_(scope) {
    setObjectName(name());
    QQuickWindow* window = scope->window();
    if (inside(scope, window->activeFocusItem())) last_ = window->activeFocusItem();
    connect(window, &QQuickWindow::activeFocusItemChanged, this, &KeyHold::check);
  }
  static QString name() { return QStringLiteral("tavrelKeyHold"); }

 private:
  // Over the window: in a popup's layer or in an overlay menu.
  static bool over(const QQuickItem* item) {
    for (const QQuickItem* at = item; at; at = at->parentItem()) {
      if (at->inherits("QQuickOverlay") || at->property("isMenu").isValid()) return true;
    }
    return false;
  }

  void check() {
    if (!scope_ || !scope_->isVisible() || !scope_->window()) return;
    QQuickItem* now = scope_->window()->activeFocusItem();
    if (inside(scope_, now)) {
      last_ = now;
      return;
    }
    // None: the window itself lost the keys.
    if (!now || over(now)) return;
    QQuickItem* back = last_ && inside(scope_, last_) && last_->isVisible() ? last_.data() : scope_.data();
    back->forceActiveFocus(Qt::OtherFocusReason);
  }

  QPointer<QQuickItem> scope_;
  QPointer<QQuickItem> last_;
};

// What had the keys in a page when another page came over it.
class PageOpener : public QObject {
 public:
  PageOpener(QQuickItem* page, QQuickItem* opener) : QObject(page), opener(opener) { setObjectName(name()); }
  static QString name() { return QStringLiteral("tavrelPageOpener"); }
  QPointer<QQuickItem> opener;
};

// A StackView's top page and whether the keys were in it (Accessibility::followPages).
class PageFollower : public QObject {
 public:
  explicit PageFollower(QQuickItem* stack) : QObject(stack), stack(stack) {
    setObjectName(name());
    top = current();
    depth = stack->property("depth").toInt();
    QObject::connect(stack, &QQuickItem::windowChanged, this, &PageFollower::watch);
    watch(stack->window());
  }
  static QString name() { return QStringLiteral("tavrelPageFollower"); }
  QQuickItem* current() const { return stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr; }
  // Whether `item` only holds the keys for a moment while pages change: nothing, the
  // window's root, an item hidden, the stack or an item around it.
  bool passing(QQuickItem* item) const {
    return !item || !item->isVisible() || (stack && (item == stack || item->isAncestorOf(stack)));
  }

  QPointer<QQuickItem> stack;
  QPointer<QQuickItem> top;
  QPointer<QQuickItem> keys;
  bool keysInTop = false;
  int depth = 0;

 private:
  void watch(QQuickWindow* window) {
    QObject::disconnect(focus_);
    if (window) focus_ = QObject::connect(window, &QQuickWindow::activeFocusItemChanged, this, [this, window] {
      QQuickItem* item = window->activeFocusItem();
      // The stack gives its new top page the keys before it says the top changed.
      if (passing(item) || (stack->isAncestorOf(item) && !(top && (item == top || top->isAncestorOf(item))))) return;
      keysInTop = top && (item == top || top->isAncestorOf(item));
      keys = keysInTop ? item : nullptr;
    });
  }
  QMetaObject::Connection focus_;
};

bool creatingInner = false;

QAccessibleInterface* shownOnlyFactory(const QString&, QObject* object) {
  if (creatingInner || !object || (!qobject_cast<QQuickItem*>(object) && !qobject_cast<QQuickWindow*>(object))) {
    return nullptr;
  }
  // Qt Quick's interface for the object, made by the other factories and cached;
  // the cache then maps the object to the returned stand-in.
  creatingInner = true;
  QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(object);
  creatingInner = false;
  if (!inner) return nullptr;
  return new ShownOnlyInterface(QAccessible::uniqueId(inner));
}

void installAtStart() {
  Accessibility::exposeShownItemsOnly();
  QCoreApplication::instance()->installEventFilter(Accessibility::instance());
  QAccessible::installActivationObserver(Accessibility::instance());
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installAtStart)

Accessibility* Accessibility::instance() {
  static Accessibility* shared = new Accessibility(QCoreApplication::instance());
  return shared;
}

Accessibility* Accessibility::create(QQmlEngine*, QJSEngine*) {
  Accessibility* shared = instance();
  QJSEngine::setObjectOwnership(shared, QJSEngine::CppOwnership);
  return shared;
}

void Accessibility::announce(const QString& text) {
  announcement_ = text;
  Q_EMIT announced(text);
}

void Accessibility::trapFocus(QQuickItem* scope) {
  if (!scope || !scope->window() || scope->findChild<QObject*>(FocusTrap::name(), Qt::FindDirectChildrenOnly)) return;
  auto* trap = new FocusTrap(scope);
  scope->window()->installEventFilter(trap);
}

void Accessibility::holdKeys(QQuickItem* scope, bool hold) {
  if (!scope) return;
  QObject* held = scope->findChild<QObject*>(KeyHold::name(), Qt::FindDirectChildrenOnly);
  if (!hold) {
    delete held;
  } else if (!held && scope->window()) {
    new KeyHold(scope);
  }
}

bool Accessibility::focusNextInside(QQuickItem* scope, bool forward) {
  if (!scope || !scope->window()) return false;
  QQuickItem* from = scope->window()->activeFocusItem();
  if (!inside(scope, from) || from == scope) from = scope;
  QQuickItem* next = stopInside(scope, from, forward);
  if (!next) return false;
  next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

bool Accessibility::focusNextInMenu(QQuickItem* entry, bool forward) {
  for (QQuickItem* at = entry; at; at = at->parentItem()) {
    if (at->property("isMenu").toBool()) return focusNextInside(at, forward);
  }
  return false;
}

void Accessibility::giveFocusBack(QQuickWindow* window, QQuickItem* target, QQuickItem* scope) {
  if (!window || !target) return;
  QQuickItem* root = window->contentItem();
  QQuickItem* now = window->activeFocusItem();
  bool ours = !now || now == root;
  for (QQuickItem* item = now; item && !ours; item = item->parentItem()) ours = item == scope;
  if (!ours) return;
  while (target && !target->isVisible()) target = target->parentItem();
  if (target && target != root) target->forceActiveFocus(Qt::FocusReason(keysReason()));
}

int Accessibility::keysReason() const { return byKeys_ ? Qt::TabFocusReason : Qt::OtherFocusReason; }

bool Accessibility::holds(QQuickItem* scope, QQuickItem* item) const { return scope && inside(scope, item); }

void Accessibility::passKeys(QQuickItem* target) {
  QQuickItem* root = target && target->window() ? target->window()->contentItem() : nullptr;
  while (target && !target->isVisible()) target = target->parentItem();
  if (!target || target == root) return;
  target->forceActiveFocus(Qt::FocusReason(keysReason()));
  // A control that had them already (its view gave them back on its own) shows its ring too.
  if (byKeys_ && target->hasActiveFocus() && target->property("focusReason").isValid())
    target->setProperty("focusReason", keysReason());
}

void Accessibility::enterScope(QQuickItem* scope, QQuickItem* first, const QString& name) {
  if (!scope || !scope->window() || !scope->isVisible()) return;
  QQuickItem* now = scope->window()->activeFocusItem();
  if (now && now != scope && inside(scope, now)) return;
  QQuickItem* target = first && first->isVisible() && inside(scope, first) ? first : stopInside(scope, scope, true);
  (target ? target : scope)->forceActiveFocus(Qt::FocusReason(keysReason()));
  const QString said = name.isEmpty() ? scopeName(scope) : name;
  if (!said.isEmpty()) announce(said);
}

void Accessibility::keysIfLost(QQuickItem* scope, QQuickItem* first) {
  QQuickItem* now = scope && scope->window() ? scope->window()->activeFocusItem() : nullptr;
  if (now && now->isVisible() && now != scope->window()->contentItem() && !inside(scope, now)) return;
  enterScope(scope, first);
}

void Accessibility::announceScope(QQuickItem* scope, const QString& name) {
  if (!scope || !scope->window() || !scope->isVisible() || !inside(scope, scope->window()->activeFocusItem())) return;
  const QString said = name.isEmpty() ? scopeName(scope) : name;
  if (!said.isEmpty()) announce(said);
}

void Accessibility::followPages(QQuickItem* stack) {
  if (!stack || stack->findChild<QObject*>(PageFollower::name(), Qt::FindDirectChildrenOnly)) return;
  new PageFollower(stack);
  connect(stack, SIGNAL(currentItemChanged()), this, SLOT(pageChanged()));
}

namespace {

// The keys onto a page that came on top, once it can take them (a page sliding in or
// coming back from under another is hidden or disabled for a few frames): to `back`
// when it lies in the page, else to the page's first control. Tried again each frame
// for a while; given up when the keys went somewhere else meanwhile.
void landKeys(Accessibility* self, const QPointer<QQuickItem>& stack, const QPointer<QQuickItem>& page,
              const QPointer<QQuickItem>& left, const QPointer<QQuickItem>& keys, const QPointer<QQuickItem>& back,
              int tries) {
  if (!stack || !page || !stack->window()) return;
  QQuickItem* now = stack->window()->activeFocusItem();
  const bool passing = !now || !now->isVisible() || now == stack || now->isAncestorOf(stack);
  // Keys the user (or the new page, on one of its own items) put somewhere else stay there.
  if (!passing && now != keys && !(left && inside(left, now)) && now != page && now != back) return;
  auto* first = page->property("firstFocus").value<QQuickItem*>();
  const bool ready = back && inside(page, back)
                         ? back->isVisible() && back->isEnabled()
                         : (first && first->isVisible()) || stopInside(page, page, true) != nullptr;
  if (!ready && tries > 0) {
    QTimer::singleShot(16, self, [=] { landKeys(self, stack, page, left, keys, back, tries - 1); });
    return;
  }
  if (back && inside(page, back)) self->passKeys(back);
  else self->enterScope(page, first);
}

}  // namespace

void Accessibility::enterPage(QQuickItem* stack) {
  auto* page = stack && stack->window() ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
  if (!page) return;
  // The keys where the user pressed (the tab) count as ones the page may take.
  const QPointer<QQuickItem> keys = stack->window()->activeFocusItem();
  landKeys(this, stack, page, nullptr, keys, nullptr, 40);
}

void Accessibility::pageChanged() {
  auto* stack = qobject_cast<QQuickItem*>(sender());
  // Found by name: the classes have no meta-object of their own for findChild to test.
  auto* follower = stack ? static_cast<PageFollower*>(
                               stack->findChild<QObject*>(PageFollower::name(), Qt::FindDirectChildrenOnly))
                         : nullptr;
  if (!follower) return;
  QQuickItem* page = follower->current();
  const QPointer<QQuickItem> left = follower->top;
  const QPointer<QQuickItem> keys = follower->keys;
  const bool hadKeys = follower->keysInTop;
  const int depth = stack->property("depth").toInt();
  const bool covers = depth > follower->depth, uncovers = depth < follower->depth;
  follower->top = page;
  follower->depth = depth;
  follower->keysInTop = false;
  follower->keys = nullptr;
  if (!page || page == left || !hadKeys || !stack->window()) return;
  if (covers && left && keys) {
    delete left->findChild<QObject*>(PageOpener::name(), Qt::FindDirectChildrenOnly);
    new PageOpener(left, keys);
  }
  QPointer<QQuickItem> back;
  if (uncovers) {
    if (auto* opener = static_cast<PageOpener*>(page->findChild<QObject*>(PageOpener::name(), Qt::FindDirectChildrenOnly))) {
      back = opener->opener;
      delete opener;
    }
  }
  landKeys(this, stack, page, left, keys, back, 40);
}

namespace {

// The attached Accessible object of a QML item, if the item has one.
QObject* accessibleOf(QQuickItem* item) {
  for (QObject* child : item->children()) {
    if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0) return child;
  }
  return nullptr;
}

}  // namespace

QString Accessibility::scopeName(QQuickItem* scope) {
  if (!scope) return {};
  if (QObject* own = accessibleOf(scope)) {
    const QString name = own->property("name").toString();
    if (!name.isEmpty()) return name;
  }
  // Its first heading, nearest the top of the tree first.
  std::queue<QQuickItem*> next;
  next.push(scope);
  for (int seen = 0; !next.empty() && seen < 2000; ++seen) {
    QQuickItem* item = next.front();
    next.pop();
    if (item != scope) {
      if (QObject* attached = accessibleOf(item)) {
        const QString name = attached->property("name").toString();
        if (attached->property("role").toInt() == QAccessible::Heading && !name.isEmpty()) return name;
      }
    }
    for (QQuickItem* child : item->childItems()) {
      if (child->isVisible()) next.push(child);
    }
  }
  return {};
}

void Accessibility::reveal(QQuickItem* item) { KeysInView::reveal(item); }

bool Accessibility::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
      byKeys_ = true;
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
    case QEvent::Wheel:
      byKeys_ = false;
      break;
    default:
      break;
  }
  return false;
}

void Accessibility::exposeShownItemsOnly() {
  // Last installed is asked first: after Qt Quick's own factories.
  QAccessible::removeFactory(shownOnlyFactory);
  QAccessible::installFactory(shownOnlyFactory);
}

void Accessibility::accessibilityActiveChanged(bool active) {
  if (active_ == active) return;
  active_ = active;
  Q_EMIT activeChanged();
}

bool Accessibility::roomAround(QQuickItem* item, qreal reach) const {
  if (!item || !item->window()) return true;
  const QRectF mark = item->mapRectToScene(QRectF(-reach, -reach, item->width() + 2 * reach, item->height() + 2 * reach));
  const QRectF window(0, 0, item->window()->width(), item->window()->height());
  if (!window.contains(mark)) return false;
  for (QQuickItem* at = item->parentItem(); at; at = at->parentItem()) {
    if (at->clip() && !at->mapRectToScene(at->clipRect()).contains(mark)) return false;
  }
  return true;
}

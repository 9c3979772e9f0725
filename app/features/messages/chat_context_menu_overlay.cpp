#include "features/messages/chat_context_menu_overlay.h"

#include "core/qml/tavrel_qml.h"

#include <QDebug>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>

ChatContextMenuOverlay* ChatContextMenuOverlay::instance() {
  static ChatContextMenuOverlay* overlay = new ChatContextMenuOverlay(nullptr);
  return overlay;
}

ChatContextMenuOverlay* ChatContextMenuOverlay::create(QQmlEngine*, QJSEngine*) {
  QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
  return instance();
}

void ChatContextMenuOverlay::show(QQmlComponent* menu, QQuickItem* context, const QPointF& position) {
  close();
  QQuickWindow* window = context ? context->window() : nullptr;
  QQuickItem* overlay = window ? window->contentItem() : nullptr;
  QQmlContext* qmlCtx = context ? qmlContext(context) : nullptr;
  if (!overlay || overlay->width() <= 0 || overlay->height() <= 0 || !qmlCtx || !menu) return;
  QQmlComponent host(qmlCtx->engine(), tavrelViewUrl(QStringLiteral("core/widgets/message/view/ChatContextMenuHost.qml")));
  QObject* made = host.createWithInitialProperties(
      {{QStringLiteral("menu"), QVariant::fromValue(menu)}, {QStringLiteral("position"), position}}, qmlCtx);
  auto* item = qobject_cast<QQuickItem*>(made);
  if (!item) {
    qWarning().noquote() << "Cannot show the chat menu -" << host.errorString();
    delete made;
    return;
  }
  item->setParentItem(overlay);
  item->setParent(overlay);
  // Made before it had a window: the focus is given now, so Escape reaches the menu.
  item->forceActiveFocus(Qt::PopupFocusReason);
  entry_ = item;
  connect(item, SIGNAL(closeRequested()), this, SLOT(close()));
  // The menu's entries run in the context's scope: it goes with the context.
  connect(context, &QObject::destroyed, item, [this, item] {
    if (entry_ == item) close();
  });
}

void ChatContextMenuOverlay::close() {
  if (QQuickItem* open = entry_) {
    entry_ = nullptr;
    // The keys go back now, not when the menu is deleted: a dialog opened by the
    // menu's action finds them where they were before the menu.
    QMetaObject::invokeMethod(open, "giveFocusBack");
    open->setVisible(false);
    open->deleteLater();
  }
}

QObject* ChatContextMenuOverlay::current() const { return entry_.data(); }

/*
 * Creates QML dialogs from C++ and turns their answer into something a coroutine can await.
 * createDialog makes the object, askDialog opens it and waits through a DialogAnswer, and
 * showStateDialog joins the two and cleans up. An answer and the dialog's destruction both end in
 * DialogAnswer::answer, where done_ lets only the first one through.
 */
#include "core/utils/dialog_answer.h"

#include "core/async/signal_wait.h"

#include <QDebug>
#include <QMetaObject>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

DialogAnswer::DialogAnswer(QObject* dialog) {
  // The string form is needed because the signal is declared by the QML dialog, so there is no C++
  // member to point to.
  connect(dialog, SIGNAL(answered(bool)), this, SLOT(answer(bool)));
  connect(dialog, &QObject::destroyed, this, &DialogAnswer::dismissed);
}

void DialogAnswer::answer(bool value) {
  if (done_) return;
  done_ = true;
  Q_EMIT answered(value);
}

QObject* createDialog(QQuickItem* context, const QUrl& source, const QVariantMap& properties) {
  QQmlContext* qmlCtx = context ? qmlContext(context) : nullptr;
  QQmlEngine* engine = qmlCtx ? qmlCtx->engine() : nullptr;
  if (!engine) {
    qWarning().noquote() << "Cannot show" << source.fileName() << "- the view has no QML engine";
    return nullptr;
  }
  QQmlComponent component(engine, source);
  QObject* dialog = component.createWithInitialProperties(properties, qmlCtx);
  if (!dialog) {
    qWarning().noquote() << "Cannot show" << source.fileName() << "-" << component.errorString();
    return nullptr;
  }
  // Without this the QML engine's garbage collector could delete the dialog while C++ still waits
  // on it.
  QQmlEngine::setObjectOwnership(dialog, QQmlEngine::CppOwnership);
  // Popups take the item as their visual parent; other dialogs only need an owner.
  if (!dialog->setProperty("parent", QVariant::fromValue(context))) dialog->setParent(context);
  // A popup's "parent" property sets its visual parent, not its QObject owner, so ownership is
  // settled separately here.
  if (dialog->parent() == nullptr) dialog->setParent(context);
  return dialog;
}

QQuickItem* lastingDialogHost(QQuickItem* context) {
  QQuickWindow* window = context ? context->window() : nullptr;
  if (!window) return context;
  QQuickItem* content = window->contentItem();
  // createDialog needs an item with a QML context, which the window's own content item may lack;
  // then its first child that has one serves.
  if (qmlContext(content)) return content;
  for (QQuickItem* child : content->childItems()) {
    if (qmlContext(child)) return child;
  }
  return context;
}

QCoro::Task<bool> askDialog(QObject* dialog) {
  auto answer = std::make_unique<DialogAnswer>(dialog);
  QMetaObject::invokeMethod(dialog, "open");
  auto answered = awaitSignal(answer.get(), &DialogAnswer::answered);
  const auto result = co_await std::move(answered);
  // A wait that ends without a value counts as false, like a dismissal.
  co_return result && std::get<0>(*result);
}

QCoro::Task<> showStateDialog(QQuickItem* context, const QUrl& source, QObject* state) {
  QPointer<QObject> stateGuard(state);
  QObject* dialog = createDialog(context, source, {{QStringLiteral("dialogState"), QVariant::fromValue(state)}});
  if (!dialog) {
    delete state;
    co_return;
  }
  // Either object may be destroyed elsewhere during the wait, so both are checked through guards
  // afterwards.
  QPointer<QObject> dialogGuard(dialog);
  auto asking = askDialog(dialog);
  co_await std::move(asking);
  // The dialog goes first: its bindings read the state until it is gone.
  if (dialogGuard) dialogGuard->deleteLater();
  if (stateGuard) {
    QMetaObject::invokeMethod(stateGuard.data(), "dismiss");
    stateGuard->deleteLater();
  }
}

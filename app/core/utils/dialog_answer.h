#pragma once

// Waits for a QML dialog's answer. The answer object lives with the waiting
// coroutine, so the wait ends even when the dialog is destroyed first.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QUrl>
#include <QVariantMap>

class QQuickItem;

class DialogAnswer : public QObject {
  Q_OBJECT

 public:
  // Connects to the dialog's `answered(bool)` signal and to its destruction (false).
  explicit DialogAnswer(QObject* dialog);

 public Q_SLOTS:
  void answer(bool value);
  void dismissed() { answer(false); }

 Q_SIGNALS:
  void answered(bool value);

 private:
  bool done_ = false;
};

// Creates the QML dialog at `source` in `context`'s QML context, with initial
// properties; nullptr (logged) when it cannot be made.
QObject* createDialog(QQuickItem* context, const QUrl& source, const QVariantMap& properties);

// The item a dialog asked for from a short-lived view (a list row) should live in:
// the window's top QML item, whose context outlives every page; `context` itself
// when it has no window.
QQuickItem* lastingDialogHost(QQuickItem* context);

// Opens the dialog and waits for its answer. The caller deletes the dialog (it may be gone
// already when its context went away: check a QPointer).
QCoro::Task<bool> askDialog(QObject* dialog);

// Shows the dialog at `source` over `state` (its "dialogState") until it closes; then
// calls the state's `dismiss` and lets both go. A dialog that cannot be made deletes `state`.
QCoro::Task<> showStateDialog(QQuickItem* context, const QUrl& source, QObject* state);

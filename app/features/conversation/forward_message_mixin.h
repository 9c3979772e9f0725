#pragma once

#include <QCoro/QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QQuickItem;

// Opens the forward dialog for the selected messages, or for one message.
class ForwardMessageMixin : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // Runs `beforeOpen`, then (while `context` is still shown) opens the dialog
  // over the application's holders and the selection as it is now; completes
  // when the dialog has closed. `selectedText` is passed along unused.
  static QCoro::Task<> onForward(QQuickItem* context, std::function<void()> beforeOpen = {},
                                 std::optional<qint64> messageId = std::nullopt,
                                 std::optional<QString> selectedText = std::nullopt);

  // Views: `messageId` and `selectedText` may be undefined; `beforeOpen` a function or undefined.
  Q_INVOKABLE void forward(QQuickItem* context, const QJSValue& beforeOpen = QJSValue(),
                           const QVariant& messageId = QVariant(), const QVariant& selectedText = QVariant());
};

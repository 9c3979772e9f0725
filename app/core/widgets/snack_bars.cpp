/*
 * Picks the text for an error and passes snack bars to QML host items through their show
 * functions. Hosts register themselves, and most requests go to the latest host in the same window
 * as the context item. Messages without a context go to the latest living host, or wait in a list
 * until one registers.
 */
#include "core/widgets/snack_bars.h"

#include <algorithm>
#include <utility>

#include "core/network/http_exception.h"
#include "domain/common/entities/server_exception_entity.h"
#include "i18n/locale_settings.h"

#include <QJsonObject>

QString errorSnackBarText(const std::exception_ptr& error) {
  const QString fallback = LocaleSettings::instance().translations().error;
  if (!error) return fallback;
  try {
    // Rethrowing is how the type behind an exception_ptr is found. An HTTP error with neither a
    // "msg" text nor a non-blank message leaves the try block and gets the fallback.
    std::rethrow_exception(error);
  } catch (const HttpException& e) {
    if (e.hasResponse()) {
      const auto body = e.bodyJsonObject();
      if (body && body->value(QStringLiteral("msg")).isString()) return body->value(QStringLiteral("msg")).toString();
    }
    if (!e.message().trimmed().isEmpty()) return e.message();
  } catch (const ServerExceptionEntity& e) {
    return e.msg;
  } catch (...) {
  }
  return fallback;
}

SnackBars* SnackBars::instance() {
  static SnackBars* bars = new SnackBars(nullptr);
  return bars;
}

SnackBars* SnackBars::create(QQmlEngine*, QJSEngine*) {
  SnackBars* bars = instance();
  // Without this the QML engine could delete the object that C++ callers share through instance().
  QQmlEngine::setObjectOwnership(bars, QQmlEngine::CppOwnership);
  return bars;
}

void SnackBars::addHost(QQuickItem* host) {
  if (host && !hosts_.contains(host)) hosts_.append(host);
  if (host && !pending_.isEmpty()) {
    QStringList texts;
    // The list is emptied before the functions run, so one that queues another message does not
    // change the list being walked. All waiting texts share one bar, a line each, in the order
    // they were queued.
    for (const auto& make : std::exchange(pending_, {})) texts.append(make());
    const QString text = texts.join(QLatin1Char('\n'));
    QMetaObject::invokeMethod(host, "showFor", Q_ARG(QVariant, text), Q_ARG(QVariant, QVariant(kErrorSnackBarColor)),
                              Q_ARG(QVariant, QVariant(10000)));
  }
}

void SnackBars::showWhenShown(std::function<QString()> text) {
  for (auto it = hosts_.crbegin(); it != hosts_.crend(); ++it) {
    // A host destroyed without removeHost() leaves a null QPointer, which is passed over.
    if (!*it) continue;
    QMetaObject::invokeMethod(it->data(), "showFor", Q_ARG(QVariant, text()), Q_ARG(QVariant, QVariant(kErrorSnackBarColor)),
                              Q_ARG(QVariant, QVariant(10000)));
    return;
  }
  pending_.append(text);
}

void SnackBars::removeHost(QQuickItem* host) { hosts_.removeAll(host); }

// Searches from the newest host back, so the last one registered in a window wins. An item that is
// in no window has no host.
QQuickItem* SnackBars::hostFor(QQuickItem* context) const {
  if (!context || !context->window()) return nullptr;
  for (auto it = hosts_.crbegin(); it != hosts_.crend(); ++it) {
    if (*it && (*it)->window() == context->window()) return *it;
  }
  return nullptr;
}

void SnackBars::showError(QQuickItem* context, const QVariant& error) {
  // A value that is not a QString counts as blank and so gives the general error text.
  const QString text = error.typeId() == QMetaType::QString ? error.toString().trimmed() : QString();
  show(context, text.isEmpty() ? LocaleSettings::instance().translations().error : text);
}

void SnackBars::showError(QQuickItem* context, const std::exception_ptr& error) {
  show(context, errorSnackBarText(error));
}

void SnackBars::show(QQuickItem* context, const QString& text) {
  QQuickItem* host = hostFor(context);
  if (!host) return;
  QMetaObject::invokeMethod(host, "show", Q_ARG(QVariant, text), Q_ARG(QVariant, QVariant(kErrorSnackBarColor)));
}

void SnackBars::showAbove(QQuickItem* context, const QString& text, const QColor& color, int durationMs) {
  QQuickItem* host = hostFor(context);
  if (!host) return;
  // How far the context item's top lies above the host's foot.
  const qreal top = context->mapToItem(host, QPointF(0, 0)).y();
  // In a host 800 high, an item top at 740 gives a lift of 60, while a top at 100 gives 700 and is
  // held to 400. The inner max keeps the upper bound from falling below the lower one, which
  // std::clamp requires.
  const qreal lift = std::clamp(host->height() - top, 0.0, std::max(0.0, host->height() / 2));
  QMetaObject::invokeMethod(host, "showAbove", Q_ARG(QVariant, text), Q_ARG(QVariant, QVariant(color)),
                            Q_ARG(QVariant, QVariant(durationMs)), Q_ARG(QVariant, QVariant(lift)));
}

void SnackBars::showMessage(QQuickItem* context, const QString& text, const QColor& color, int durationMs) {
  QQuickItem* host = hostFor(context);
  if (!host) return;
  QMetaObject::invokeMethod(host, "showFor", Q_ARG(QVariant, text), Q_ARG(QVariant, QVariant(color)),
                            Q_ARG(QVariant, QVariant(durationMs)));
}

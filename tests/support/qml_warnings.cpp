/*
 * Hooks Qt's process-wide message output: a message goes to the earlier handler first, then a
 * warning or critical one that matches a fault pattern is recorded and becomes a GoogleTest
 * failure, unless an allowed fragment or the failing switch spares it. Messages can come from
 * several threads, so one mutex guards both lists and the switch is atomic.
 */
#include "support/qml_warnings.h"

#include <QMutex>
#include <QRegularExpression>
#include <QtGlobal>

#include <atomic>

#include <gtest/gtest.h>

namespace testing_support {
namespace {

QMutex mutex;
QStringList seen;
QStringList allowed;
QtMessageHandler previous = nullptr;
std::atomic<bool> failing{true};

// Warnings that are not ours to fix: each says why it is allowed.
const QStringList& knownForeign() {
  static const QStringList list = {};
  return list;
}

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (previous) previous(type, context, message);
  if (type != QtWarningMsg && type != QtCriticalMsg) return;
  if (!QmlWarnings::isFault(message)) return;
  bool allow = false;
  {
    // The mutex is not recursive, so it is released before the failure is reported; a fault logged
    // during that report would otherwise deadlock here.
    QMutexLocker lock(&mutex);
    seen.append(message);
    for (const QString& fragment : allowed) allow = allow || message.contains(fragment);
  }
  for (const QString& fragment : knownForeign()) allow = allow || message.contains(fragment);
  if (!allow && failing) ADD_FAILURE() << "QML warning: " << message.toStdString();
}

}  // namespace

void QmlWarnings::install() {
  static bool installed = false;
  // Registering twice would hand back handler itself as previous, and each message would then
  // recurse without end.
  if (installed) return;
  installed = true;
  previous = qInstallMessageHandler(handler);
  failing = qEnvironmentVariable("TAVREL_QML_WARNINGS") != QLatin1String("warn");
}

void QmlWarnings::setFailing(bool on) { failing = on; }

bool QmlWarnings::isFault(const QString& message) {
  static const QRegularExpression script(QStringLiteral("\\b(TypeError|ReferenceError)\\b"));
  // Needs a word between the path and "refused": "route /a push refused: x" matches, "route /a
  // refused: x" does not.
  static const QRegularExpression route(QStringLiteral("^route \\S+ .* refused: "));
  return script.match(message).hasMatch() || message.contains(QLatin1String("Unable to assign")) ||
         message.contains(QLatin1String("Binding loop detected"), Qt::CaseInsensitive) ||
         route.match(message).hasMatch();
}

QStringList QmlWarnings::take() {
  QMutexLocker lock(&mutex);
  return std::exchange(seen, {});
}

QmlWarnings::Allow::Allow(QString fragment) : fragment_(std::move(fragment)) {
  QMutexLocker lock(&mutex);
  allowed.append(fragment_);
}

QmlWarnings::Allow::~Allow() {
  QMutexLocker lock(&mutex);
  // Drops one equal entry, so nested Allows of the same fragment each keep their own.
  allowed.removeOne(fragment_);
}

}  // namespace testing_support

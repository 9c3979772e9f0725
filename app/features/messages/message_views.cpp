/*
 * Gives QML the small results its message views need: emoji text, menu offsets, the quick
 * reactions and the readers dialog. The placement methods pass the rules' answer through toMap(),
 * which turns it into offsets from the window's edges. Apart from showReaders(), which creates a
 * dialog with its own cubit, the methods only compute and return values.
 */
#include "features/messages/message_views.h"

#include "core/utils/dialog_answer.h"

#include "core/config/app_constants.h"
#include "core/widgets/message/html/message_html_blocks.h"
#include "core/dependency_injection/container.h"
#include "core/qml/tavrel_qml.h"
#include "features/emoji/emoji_set.h"
#include "features/messages/message_readers_cubit.h"
#include "features/messages/messages_list_rules.h"

#include <QDebug>
#include <QHash>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// Turns a top-left based position into edge offsets. In a window of 1000 by 800, a 300 wide card
// at left 600 gets right 100; opening upwards from edgeY 500 it gets bottom 300 and no "top" key.
QVariantMap toMap(const message_list::MenuPlacement& p, QSizeF window, double cardWidth) {
  QVariantMap out{{QStringLiteral("down"), p.down}, {QStringLiteral("left"), p.left}};
  out.insert(QStringLiteral("right"), window.width() - p.left - cardWidth);
  if (p.down) {
    out.insert(QStringLiteral("top"), p.edgeY);
  } else {
    out.insert(QStringLiteral("bottom"), window.height() - p.edgeY);
  }
  return out;
}

}  // namespace

QString MessageViews::emojiText(const QString& code) const { return message_html::emojiFromCode(code); }

QVariantMap MessageViews::messageMenuPlacement(const QSizeF& window, const QPointF& pointer, bool isMyMessage) const {
  // The "right" offset holds only if the card is really 300 wide, so this number must change
  // together with the card's width in the view.
  return toMap(message_list::messageMenuPlacement(window, pointer, isMyMessage), window, 300);
}

QVariantMap MessageViews::chatMenuPlacement(const QSizeF& window, const QPointF& pointer) const {
  return toMap(message_list::chatMenuPlacement(window, pointer), window, 270);
}

QString MessageViews::reactionName(const QString& popularName) const {
  return QString(popularName).remove(QLatin1Char(':'));
}

QVariantList MessageViews::popularEmojis() const {
  // A screen reader says the emoji's name in words ("thumbs up"), not the server's name.
  static const QHash<QString, QString> names = [] {
    QHash<QString, QString> byCode;
    for (const EmojiCategory& category : builtInEmojiSet()) {
      for (const EmojiEntry& entry : category.emoji) byCode.insert(entry.code, entry.name);
    }
    return byCode;
  }();
  QVariantList out;
  for (const auto& e : AppConstants::popularEmojis) {
    // Codes missing from the built-in set fall back to the reaction's name: ":thumbs_up:" becomes
    // "thumbs_up" here and "thumbs up" after the replacement below.
    QString spoken = names.value(e.emojiCode.toLower(), reactionName(e.emojiName));
    spoken.replace(QLatin1Char('_'), QLatin1Char(' '));
    out.append(QVariantMap{{QStringLiteral("name"), e.emojiName},
                           {QStringLiteral("code"), e.emojiCode},
                           {QStringLiteral("spokenName"), spoken}});
  }
  return out;
}

QObject* MessageViews::showReaders(QQuickItem* context, double messageId) const {
  QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
  QQuickWindow* window = context ? context->window() : nullptr;
  Container& container = Container::instance();
  if (!engine || !window || !container.isRegistered<MessageReadersCubit>()) return nullptr;
  std::shared_ptr<MessageReadersCubit> cubit = container.get<MessageReadersCubit>();
  // The shared pointer owns the cubit, so the QML engine must not delete it as well.
  QQmlEngine::setObjectOwnership(cubit.get(), QQmlEngine::CppOwnership);
  // Made in the window's root context, so the dialog outlives the menu that asked for it.
  QQmlContext* rootContext = qmlContext(lastingDialogHost(context));
  if (!rootContext) rootContext = engine->rootContext();
  QQmlComponent component(engine, tavrelViewUrl(QStringLiteral("core/widgets/message/view/MessageReadersModal.qml")));
  QObject* dialog = component.createWithInitialProperties({{QStringLiteral("cubit"), QVariant::fromValue<QObject*>(cubit.get())}},
                                                          rootContext);
  if (!dialog) {
    qWarning().noquote() << "Cannot show the readers dialog -" << component.errorString();
    return nullptr;
  }
  dialog->setParent(window->contentItem());
  // A popup opens only in the window of its parent item.
  dialog->setProperty("parent", QVariant::fromValue(window->contentItem()));
  // The captured pointer keeps the cubit alive for as long as the dialog exists, since the local
  // one ends with this method.
  QObject::connect(dialog, &QObject::destroyed, cubit.get(), [cubit] { cubit->close(); });
  // Made here, so removed here once closed (QML may not destroy what C++ made).
  QObject::connect(dialog, SIGNAL(closed()), dialog, SLOT(deleteLater()));
  // QCoro tasks start at once, so the cubit is already loading when the dialog opens.
  cubit->load(qint64(messageId));
  QMetaObject::invokeMethod(dialog, "open");
  return dialog;
}

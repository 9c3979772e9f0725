/*
 * Resolves avatar addresses, formats unread counts and finds state holders for QML views.
 * ViewSupport offers these free functions to QML and adds the selected base URL where an address
 * needs one.
 */
#include "core/widgets/view_support.h"

#include "core/widgets/avatar_image_provider.h"
#include "core/widgets/message/html/message_html_blocks.h"

#include "core/config/app_constants.h"

#include <QMetaProperty>
#include <QQmlContext>

QUrl resolveAvatarUrl(const QString& avatarUrl, const QString& baseUrl) {
  if (avatarUrl.isEmpty()) return {};
  if (avatarUrl.startsWith(QLatin1StringView("http"))) return QUrl(avatarUrl);
  QString base = baseUrl;
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  QString path = avatarUrl;
  while (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
  return QUrl(base + QLatin1Char('/') + path);
}

QString unreadBadgeLabel(int count) {
  if (count < 1) return {};
  if (count < 1000) return QString::number(count);
  return QStringLiteral("999+");
}

namespace {

bool isA(QObject* object, const QByteArray& className) {
  return object && object->inherits(className.constData());
}

}  // namespace

// Contexts are searched from the inside out first, and enclosing items only when no context has a
// match. For "ChatState" the context property is "chatState".
QObject* maybeRead(QObject* view, const QString& className) {
  if (!view || className.isEmpty()) return nullptr;
  const QByteArray type = className.toLatin1();
  QString contextName = className;
  contextName[0] = contextName[0].toLower();
  for (QQmlContext* context = qmlContext(view); context; context = context->parentContext()) {
    QObject* provided = context->contextProperty(contextName).value<QObject*>();
    // A property with the right name but another class does not end the search; subclasses are
    // accepted.
    if (isA(provided, type)) return provided;
  }
  auto* item = qobject_cast<QQuickItem*>(view);
  for (QQuickItem* above = item ? item->parentItem() : nullptr; above; above = above->parentItem()) {
    const QMetaObject* meta = above->metaObject();
    // Starts after QQuickItem's own properties, so built-in ones such as parent are not taken for
    // provided objects.
    for (int i = QQuickItem::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
      const QMetaProperty property = meta->property(i);
      // Checked before reading, so getters of other value types are not run.
      if (!(property.metaType().flags() & QMetaType::PointerToQObject)) continue;
      QObject* provided = property.read(above).value<QObject*>();
      if (isA(provided, type)) return provided;
    }
  }
  return nullptr;
}

ViewSupport* ViewSupport::create(QQmlEngine* engine, QJSEngine*) {
  // Done here so that the provider is installed before QML can use an address from this object.
  installAvatarImageProvider(engine);
  return new ViewSupport();
}

QUrl ViewSupport::avatarUrl(const QString& url) const { return resolveAvatarUrl(url, AppConstants::baseUrl); }

QUrl ViewSupport::roundAvatarUrl(const QString& url) const { return AvatarImageProvider::url(avatarUrl(url)); }

QString ViewSupport::emojiFromCode(const QString& code) const {
  return code.trimmed().isEmpty() ? QString() : message_html::emojiFromCode(code.trimmed());
}

/*
 * Adapts the free functions of the same names to values QML can hold: an absent result becomes an
 * empty string, an empty URL or null, and entities are assembled from loose arguments. Synchronous
 * calls forward directly, two of them with a catch that answers a neutral value. Asynchronous ones
 * start the free function's task, turn file lists into variants where needed and pass through
 * guarded, which logs an exception and resolves to a fallback. The relative time texts share
 * now(), and launchUrlSafely goes through launcher_, so tests or hosts can replace both.
 */
#include "core/utils/app_utils.h"

#include "core/utils/file_picking.h"
#include "core/utils/utils.h"
#include "domain/messages/entities/message_entity.h"
#include "domain/users/entities/user_entity.h"
#include "i18n/locale_settings.h"

#include <QCoro/QCoroQml>
#include <QDebug>
#include <QQuickItem>

#include <exception>
#include <mutex>

namespace {

QVariantList toVariant(const QList<PlatformFile>& files) {
  QVariantList list;
  for (const PlatformFile& f : files) {
    // "path" is present even without a path and then holds an invalid variant, which QML sees as
    // undefined; "bytes" is left out altogether when absent.
    QVariantMap map{{QStringLiteral("path"), f.path ? QVariant(*f.path) : QVariant()},
                    {QStringLiteral("name"), f.name},
                    {QStringLiteral("size"), f.size}};
    if (f.bytes) map.insert(QStringLiteral("bytes"), *f.bytes);
    list.append(map);
  }
  return list;
}

// Awaits a task for QML; a failure is logged and answers `fallback`.
template <typename T>
QCoro::Task<QVariant> guarded(QCoro::Task<T> task, QVariant fallback, const char* where) {
  try {
    // The await sits inside the try because an exception stored in the task is rethrown here.
    T value = co_await std::move(task);
    co_return QVariant::fromValue(std::move(value));
  } catch (const std::exception& e) {
    qWarning().noquote() << where << "failed -" << e.what();
  } catch (...) {
    qWarning().noquote() << where << "failed";
  }
  co_return fallback;
}

// Taking the task by value lets this coroutine's frame own it across the suspension.
QCoro::Task<QVariant> filesForQml(QCoro::Task<QList<PlatformFile>> task) {
  QList<PlatformFile> files = co_await std::move(task);
  co_return toVariant(files);
}

QCoro::Task<QVariant> optionalFilesForQml(QCoro::Task<std::optional<QList<PlatformFile>>> task) {
  std::optional<QList<PlatformFile>> files = co_await std::move(task);
  // QML receives null here, which keeps a cancelled pick apart from a pick that left an empty
  // list.
  if (!files) co_return QVariant::fromValue(nullptr);
  co_return toVariant(*files);
}

}  // namespace

AppUtils::AppUtils(QObject* parent) : QObject(parent), launcher_(std::make_shared<DesktopUrlLauncher>()) {
  // The type registration is process-wide, so the flag is static and later instances skip it.
  static std::once_flag registered;
  std::call_once(registered, [] { QCoro::Qml::registerTypes(); });
}

// The leading :: reaches the free function; without it the name would resolve to this member and
// call itself.
QString AppUtils::formatTime(qint64 unixSeconds) const { return ::formatTime(unixSeconds); }

bool AppUtils::isJustNow(const QDateTime& time) const { return ::isJustNow(time, now()); }

QString AppUtils::timeAgoText(const QDateTime& time) const { return ::timeAgoText(t(), time, now()); }

QString AppUtils::getPresenceText(bool isBot, const QString& presence, qint64 presenceTimestamp) const {
  DmUserEntity user;
  user.isBot = isBot;
  // A word that the table does not know counts as idle instead of failing.
  user.presenceStatus = presenceStatusTable().tryFromWire(presence).value_or(PresenceStatus::idle);
  user.presenceTimestamp = presenceTimestamp;
  return ::getPresenceText(t(), user, now());
}

QString AppUtils::formatFileSize(qint64 byteCount) const {
  try {
    return ::formatFileSize(byteCount);
  } catch (const std::exception& e) {
    qWarning().noquote() << "formatFileSize:" << e.what();
    return {};
  }
}

bool AppUtils::isAllowedUrlScheme(const QUrl& url, bool allowContactSchemes) const {
  return ::isAllowedUrlScheme(url, allowContactSchemes);
}

bool AppUtils::isExternalToBase(const QUrl& url) const { return ::isExternalToBase(url); }

QUrl AppUtils::parseUrlWithBase(const QString& text) const { return ::parseUrlWithBase(text).value_or(QUrl()); }

QCoro::QmlTask AppUtils::launchUrlSafely(QQuickItem* context, const QUrl& url) {
  auto task = ::launchUrlSafely(context, url, launcher_);
  return guarded(std::move(task), false, "launchUrlSafely");
}

QCoro::QmlTask AppUtils::confirmExternalLaunch(QQuickItem* context, const QUrl& url) {
  auto task = ::confirmExternalLaunch(context, url);
  return guarded(std::move(task), false, "confirmExternalLaunch");
}

QString AppUtils::extractMeetingLink(const QString& html) const { return ::extractMeetingLink(html); }

QString AppUtils::generateMessageQuote(const QString& senderFullName, qint64 senderId, const QString& text) const {
  // Just the three fields set here carry data; the rest of the entity keeps its defaults.
  MessageEntity message;
  message.senderFullName = senderFullName;
  message.senderId = senderId;
  message.content = text;
  return ::generateMessageQuote(message);
}

QString AppUtils::extractMessageText(const QString& markdown) const { return ::extractMessageText(markdown); }

int AppUtils::compareVersions(const QString& a, const QString& b) const {
  try {
    return ::compareVersions(a, b);
  } catch (const std::exception& e) {
    qWarning().noquote() << "compareVersions:" << e.what();
    return 0;
  }
}

bool AppUtils::unorderedEquals(const QVariantList& a, const QVariantList& b) const {
  if (a.size() != b.size()) return false;
  // Compares as multisets: each element of `a` uses up one equal element of `rest`. For [1, 1, 2]
  // against [1, 2, 2], the first 1 leaves [2, 2], the second finds no match and the answer is
  // false. Since the sizes are equal, nothing can be left over once the loop ends.
  QVariantList rest = b;
  for (const QVariant& x : a) {
    const qsizetype i = rest.indexOf(x);
    if (i < 0) return false;
    rest.removeAt(i);
  }
  return true;
}

QString AppUtils::validateEmail(const QString& text) const { return ::validateEmail(text).value_or(QString()); }

QString AppUtils::extensionOf(const QString& fileName) const { return ::extensionOf(fileName); }

bool AppUtils::isImageExtension(const QString& extension) const { return ::isImageExtension(extension); }

QCoro::QmlTask AppUtils::pickImages(QQuickItem* context) {
  auto task = filesForQml(::pickImages(context));
  // A failed pick resolves to an empty list, the same as a cancelled one.
  return guarded(std::move(task), QVariantList(), "pickImages");
}

QCoro::QmlTask AppUtils::pickNonImageFiles(QQuickItem* context) {
  auto task = optionalFilesForQml(::pickNonImageFiles(context));
  return guarded(std::move(task), QVariant::fromValue(nullptr), "pickNonImageFiles");
}

QCoro::QmlTask AppUtils::toPlatformFiles(const QList<QUrl>& urls) {
  QList<DroppedItem> items;
  // Only the URL is filled in; contents, name and size are worked out per item by the free
  // toPlatformFiles.
  for (const QUrl& url : urls) items.append(DroppedItem{url, std::nullopt, std::nullopt, std::nullopt});
  auto task = filesForQml(::toPlatformFiles(std::move(items)));
  return guarded(std::move(task), QVariantList(), "toPlatformFiles");
}

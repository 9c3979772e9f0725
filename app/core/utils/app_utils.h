#pragma once

// The shared routines as QML sees them. No exception leaves these methods: a
// failure is logged and a neutral value is answered.

#include "core/utils/link_launcher.h"

#include <QCoro/QCoroQmlTask>
#include <QDateTime>
#include <QObject>
#include <QQmlEngine>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <memory>

class QQuickItem;

class AppUtils : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Utils)
  QML_SINGLETON

 public:
  using Clock = std::function<QDateTime()>;

  explicit AppUtils(QObject* parent = nullptr);

  // The time the relative texts count from; the system clock by default.
  void setClock(Clock clock) { clock_ = std::move(clock); }
  void setUrlLauncher(std::shared_ptr<UrlLauncher> launcher) { launcher_ = std::move(launcher); }

  Q_INVOKABLE QString formatTime(qint64 unixSeconds) const;
  Q_INVOKABLE bool isJustNow(const QDateTime& time) const;
  Q_INVOKABLE QString timeAgoText(const QDateTime& time) const;
  // `presence` is the wire word ("active", "idle", "offline"); the timestamp is unix seconds.
  Q_INVOKABLE QString getPresenceText(bool isBot, const QString& presence, qint64 presenceTimestamp) const;
  // "" for a negative count.
  Q_INVOKABLE QString formatFileSize(qint64 byteCount) const;

  Q_INVOKABLE bool isAllowedUrlScheme(const QUrl& url, bool allowContactSchemes = true) const;
  Q_INVOKABLE bool isExternalToBase(const QUrl& url) const;
  // An empty URL when absent.
  Q_INVOKABLE QUrl parseUrlWithBase(const QString& text) const;
  // Resolve to a bool in QML: `Utils.launchUrlSafely(item, url).then(opened => ...)`.
  Q_INVOKABLE QCoro::QmlTask launchUrlSafely(QQuickItem* context, const QUrl& url);
  Q_INVOKABLE QCoro::QmlTask confirmExternalLaunch(QQuickItem* context, const QUrl& url);

  Q_INVOKABLE QString extractMeetingLink(const QString& html) const;
  // The quote of a message by `senderFullName` (`senderId`) whose text is `text`.
  Q_INVOKABLE QString generateMessageQuote(const QString& senderFullName, qint64 senderId, const QString& text) const;
  Q_INVOKABLE QString extractMessageText(const QString& markdown) const;

  // 0 when either text is not a dotted decimal version.
  Q_INVOKABLE int compareVersions(const QString& a, const QString& b) const;
  Q_INVOKABLE bool unorderedEquals(const QVariantList& a, const QVariantList& b) const;
  // "" when valid.
  Q_INVOKABLE QString validateEmail(const QString& text) const;
  Q_INVOKABLE QString extensionOf(const QString& fileName) const;
  Q_INVOKABLE bool isImageExtension(const QString& extension) const;

  // Each resolves to a list of {path, name, size} maps (also "bytes" for dropped contents);
  // pickNonImageFiles resolves to null when cancelled.
  Q_INVOKABLE QCoro::QmlTask pickImages(QQuickItem* context);
  Q_INVOKABLE QCoro::QmlTask pickNonImageFiles(QQuickItem* context);
  // From a DropArea drop: `Utils.toPlatformFiles(drop.urls)`.
  Q_INVOKABLE QCoro::QmlTask toPlatformFiles(const QList<QUrl>& urls);

 private:
  QDateTime now() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }

  Clock clock_;
  std::shared_ptr<UrlLauncher> launcher_;
};

#pragma once

// Link cards: a page's Open Graph data (title, description, picture, site name),
// fetched without credentials, with a time-out and a size limit, and kept 12 hours.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include "core/widgets/message/links/link_metadata.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class HttpClient;
class Interceptor;
class QHostAddress;

namespace link_preview {

// parseMetadata read on a worker thread.
QCoro::Task<Metadata> readMetadata(QByteArray html, QUrl pageUrl);

// Whether a card, its picture, a site's icon or other media may be fetched from this
// address: http(s) with a host, and never a loopback, link-local, private or otherwise
// non-public IP address (IPv6 forms holding an IPv4 address count as that address)
// unless it is the selected organization's own origin — scheme, host and port — (or
// tests allowed local addresses). While the environment says
// TAVREL_LOOPBACK_ONLY=1 (test runs) nothing but loopback is reached at all.
bool mayFetch(const QUrl& url);
// The same after resolving the host name: no address it resolves to may be refused.
QCoro::Task<bool> mayReach(QUrl url);
// Whether an address is one anybody on the internet could reach; an IPv6 address that
// carries IPv4 ones (6to4, Teredo, NAT64) is when they all are.
bool isPublicAddress(const QHostAddress& address);
// Tests that serve pages on loopback allow local addresses explicitly.
void setLocalAddressesAllowedForTests(bool allowed);

// Checks every hop of a request (redirects included) with mayReach; add it to every
// client that fetches addresses found in messages or pages.
std::shared_ptr<Interceptor> hopCheck();

inline constexpr char kUserAgent[] =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/58.0.3029.110 "
    "Safari/537.3";
inline constexpr std::chrono::seconds kCacheTime{43200};
inline constexpr std::chrono::seconds kFailureCacheTime{300};
inline constexpr std::chrono::seconds kTimeout{10};
inline constexpr std::chrono::seconds kDeadline{20};
inline constexpr qint64 kMaxPageBytes = 2 * 1024 * 1024;

class Fetcher : public QObject {
  Q_OBJECT

 public:
  explicit Fetcher(QObject* parent = nullptr);
  ~Fetcher() override;

  // The page's metadata, none when it cannot be had; cached per link. Never throws.
  QCoro::Task<std::optional<Metadata>> fetch(QString link);
  // Starts fetching a link that is neither cached nor on its way; `fetched` tells.
  void request(const QString& link);
  // What the cache holds now for a link, without fetching.
  std::optional<std::optional<Metadata>> cached(const QString& link) const;

  // Lets tests move the clock.
  void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
  int requestsMade() const { return requests_; }

 Q_SIGNALS:
  void fetched(const QString& link);

 private:
  struct Entry {
    QDateTime until;
    std::optional<Metadata> metadata;
  };
  QCoro::Task<std::optional<Metadata>> load(QUrl url);

  std::shared_ptr<HttpClient> client_;
  QHash<QString, Entry> cache_;
  QSet<QString> inFlight_;
  std::function<QDateTime()> clock_;
  int requests_ = 0;
};

}  // namespace link_preview

// One link's card data for the views.
class LinkPreview : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString link READ link WRITE setLink NOTIFY linkChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool failed READ failed NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString description READ description NOTIFY changed)
  Q_PROPERTY(QString image READ image NOTIFY changed)
  // The icon of the link's own site ("/favicon.ico" of its origin); "" without a host.
  Q_PROPERTY(QString favicon READ favicon NOTIFY linkChanged)

 public:
  explicit LinkPreview(QObject* parent = nullptr);

  QString link() const { return link_; }
  void setLink(const QString& link);
  bool loading() const { return loading_; }
  bool failed() const { return !loading_ && !metadata_; }
  QString title() const;
  QString description() const { return metadata_ ? metadata_->description.trimmed() : QString(); }
  QString image() const { return metadata_ ? metadata_->image : QString(); }
  QString favicon() const;

  static link_preview::Fetcher* fetcher();

 Q_SIGNALS:
  void linkChanged();
  void changed();

 private:
  void apply(std::optional<link_preview::Metadata> metadata);
  void onFetched(const QString& link);

  QString link_;
  bool loading_ = false;
  std::optional<link_preview::Metadata> metadata_;
};

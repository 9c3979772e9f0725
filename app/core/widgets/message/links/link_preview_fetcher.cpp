/*
 * Gets the data of link cards over HTTP while keeping requests away from addresses that are not
 * public. A view sets a link on LinkPreview, which answers from the shared Fetcher's cache or asks
 * it to fetch, then reads the cache again when `fetched` names its link. Two levels of checks
 * guard this: mayFetch judges the URL as written, and mayReach also judges what the host name
 * resolves to. The Fetcher's client runs the second through an interceptor. Pages are parsed on a
 * separate thread, while the cache and the in-flight set have no lock and belong to the Fetcher's
 * own thread.
 */
#include "core/widgets/message/links/link_preview_fetcher.h"

#include <algorithm>

#include <QCoreApplication>
#include <QFuture>
#include <QHostAddress>
#include <QHostInfo>
#include <QIODevice>
#include <QPromise>
#include <QThreadPool>

#include <QCoro/QCoroFuture>

#include "core/async/spawn.h"
#include "core/config/app_constants.h"
#include "core/dependency_injection/container.h"
#include "core/network/bounded_sink.h"
#include "core/network/http_client.h"
#include "core/network/origin.h"

namespace link_preview {

namespace {

// Every hop of a request, redirects included, must be allowed.
class HopCheck : public Interceptor {
 public:
  // A refusal has to be thrown, because the return value can only hand options on; allowed options
  // pass through unchanged.
  QCoro::Task<RequestOptions> onRequest(RequestOptions options) override {
    auto checking = mayReach(options.uri());
    if (!co_await std::move(checking)) {
      throw HttpException(HttpException::Kind::unknown, QStringLiteral("Address not allowed"));
    }
    co_return options;
  }
};

// Returns a reference, so the test setter writes the same flag that mayFetch and mayReach read.
bool& localAddressesAllowed() {
  static bool allowed = false;
  return allowed;
}

// The organization's own origin: scheme, host and port.
bool isOrganization(const QUrl& url) { return sameOrigin(url, QUrl(AppConstants::baseUrl.trimmed())); }

// An IPv6 form that holds an IPv4 address (IPv4-mapped "::ffff:a.b.c.d" or the old
// IPv4-compatible "::a.b.c.d") counts as that IPv4 address.
QHostAddress plainAddress(const QHostAddress& address) {
  bool mapped = false;
  const quint32 v4 = address.toIPv4Address(&mapped);
  // `mapped` is also true for a plain IPv4 address, so both kinds leave here.
  if (mapped) return QHostAddress(v4);
  if (address.protocol() != QAbstractSocket::IPv6Protocol) return address;
  const Q_IPV6ADDR bytes = address.toIPv6Address();
  for (int i = 0; i < 12; ++i) {
    if (bytes[i] != 0) return address;
  }
  const quint32 held = quint32(bytes[12]) << 24 | quint32(bytes[13]) << 16 | quint32(bytes[14]) << 8 | bytes[15];
  return held > 1 ? QHostAddress(held) : address;  // "::" and "::1" are IPv6's own
}

// An address never matches a subnet of the other IP family, so callers must pass ranges of the
// address's own family.
bool inAny(const QHostAddress& address, std::initializer_list<const char*> subnets) {
  for (const char* subnet : subnets) {
    if (address.isInSubnet(QHostAddress::parseSubnet(QString::fromLatin1(subnet)))) return true;
  }
  return false;
}

// The IPv4 addresses an IPv6 address carries to an IPv4 host: 6to4 (2002::/16, the
// 32 bits after the prefix), Teredo (2001::/32: the server in the next 32 bits, the
// client in the last 32, inverted), NAT64 (64:ff9b::/96 and the local-use
// 64:ff9b:1::/48) and IPv4-translated (::ffff:0:0:0/96), these in the last 32 bits.
QList<QHostAddress> carriedAddresses(const QHostAddress& address) {
  if (address.protocol() != QAbstractSocket::IPv6Protocol) return {};
  const Q_IPV6ADDR bytes = address.toIPv6Address();
  auto at = [&](int i) {
    return quint32(bytes[i]) << 24 | quint32(bytes[i + 1]) << 16 | quint32(bytes[i + 2]) << 8 | bytes[i + 3];
  };
  // 2002:7f00:1:: has 7f 00 00 01 in bytes 2 to 5, so it carries 127.0.0.1.
  if (bytes[0] == 0x20 && bytes[1] == 0x02) return {QHostAddress(at(2))};
  // The client part is stored inverted: 80ff:fffe at the end becomes 0x7f000001, again 127.0.0.1.
  if (at(0) == 0x20010000) return {QHostAddress(at(4)), QHostAddress(~at(12))};
  if (inAny(address, {"64:ff9b::/96", "64:ff9b:1::/48", "::ffff:0:0:0/96"})) return {QHostAddress(at(12))};
  return {};
}

// The host's addresses: the address itself for a literal, else a lookup's answers.
QCoro::Task<QList<QHostAddress>> addressesOf(QString host) {
  // A host name parses to a null address and goes on to the lookup; a literal needs none.
  const QHostAddress literal(host);
  if (!literal.isNull()) co_return QList<QHostAddress>{literal};
  // The callback shares ownership of the promise, so it stays alive until the lookup answers even
  // if this coroutine is gone.
  auto promise = std::make_shared<QPromise<QHostInfo>>();
  QFuture<QHostInfo> future = promise->future();
  promise->start();
  QHostInfo::lookupHost(host, QCoreApplication::instance(), [promise](const QHostInfo& info) {
    promise->addResult(info);
    promise->finish();
  });
  const QHostInfo info = co_await future;
  // A failed lookup becomes an empty list, which mayReach treats as a refusal.
  co_return info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>{};
}

}  // namespace

// Pages are read on a worker of their own: a slow page never holds the workers
// that decode pictures.
struct PageReaders : QThreadPool {
  // One thread means pages are parsed one after another.
  PageReaders() { setMaxThreadCount(1); }
};
Q_GLOBAL_STATIC(PageReaders, pageReaders)

QCoro::Task<Metadata> readMetadata(QByteArray html, QUrl pageUrl) {
  auto promise = std::make_shared<QPromise<Metadata>>();
  QFuture<Metadata> future = promise->future();
  promise->start();
  pageReaders->start([promise, html = std::move(html), pageUrl = std::move(pageUrl)] {
    Metadata metadata;
    // An exception leaving a pool task would end the program. Swallowing it leaves `metadata`
    // empty, which Fetcher::load turns into none, and the result below is still delivered so that
    // the awaiting coroutine resumes.
    try {
      metadata = parseMetadata(html, pageUrl);
    } catch (...) {
    }
    promise->addResult(metadata);
    promise->finish();
  });
  co_return co_await future;
}

// Unwraps IPv4 held in IPv6 first, so the IPv4 ranges also cover those forms. A null address is
// not public.
bool isPublicAddress(const QHostAddress& given) {
  if (given.isNull()) return false;
  const QHostAddress address = plainAddress(given);
  if (address.protocol() == QAbstractSocket::IPv4Protocol) {
    return !inAny(address, {"0.0.0.0/8", "10.0.0.0/8", "100.64.0.0/10", "127.0.0.0/8", "169.254.0.0/16",
                            "172.16.0.0/12", "192.0.0.0/24", "192.168.0.0/16", "198.18.0.0/15", "224.0.0.0/4", "240.0.0.0/4"});
  }
  const QList<QHostAddress> carried = carriedAddresses(address);
  if (!carried.isEmpty()) return std::all_of(carried.begin(), carried.end(), isPublicAddress);
  return !inAny(address, {"::/128", "::1/128", "100::/64", "fc00::/7", "fe80::/10", "fec0::/10", "ff00::/8"});
}

void setLocalAddressesAllowedForTests(bool allowed) { localAddressesAllowed() = allowed; }

// The order of the checks matters: the loopback-only mode overrides everything, then the
// organization's origin and the test flag override the public-address rule.
bool mayFetch(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https")) return false;
  const QHostAddress address = plainAddress(QHostAddress(url.host()));
  // Read once, at the first call that gets this far; later changes of the environment have no
  // effect.
  static const bool loopbackOnly = qEnvironmentVariable("TAVREL_LOOPBACK_ONLY") == u"1";
  const bool loopback = url.host().compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 ||
                        (!address.isNull() && address.isLoopback());
  if (loopbackOnly && !loopback) return false;
  if (isOrganization(url) || localAddressesAllowed()) return true;
  if (loopback) return false;
  // A null address means the host is a name. It passes here unresolved, and mayReach judges its
  // addresses.
  return address.isNull() || isPublicAddress(address);
}

QCoro::Task<bool> mayReach(QUrl url) {
  if (!mayFetch(url)) co_return false;
  // The organization's own origin skips the lookup, so a server on a private network stays
  // reachable.
  if (isOrganization(url) || localAddressesAllowed()) co_return true;
  auto resolving = addressesOf(url.host());
  const QList<QHostAddress> addresses = co_await std::move(resolving);
  if (addresses.isEmpty()) co_return false;
  for (const QHostAddress& address : addresses) {
    // One refused address refuses the host, since a connection might pick any of them.
    if (!isPublicAddress(address)) co_return false;
  }
  co_return true;
}

std::shared_ptr<Interceptor> hopCheck() { return std::make_shared<HopCheck>(); }

Fetcher::Fetcher(QObject* parent)
    : QObject(parent), client_(std::make_shared<HttpClient>()), clock_([] { return QDateTime::currentDateTimeUtc(); }) {
  client_->addInterceptor(hopCheck());
}

Fetcher::~Fetcher() = default;

// The outer optional says whether there is a live entry, the inner one whether that entry holds
// metadata. A remembered failure is therefore a hit with none inside. An entry counts as missing
// from the very moment `until` is reached.
std::optional<std::optional<Metadata>> Fetcher::cached(const QString& link) const {
  const auto it = cache_.constFind(link);
  if (it == cache_.constEnd() || it->until <= clock_()) return std::nullopt;
  return it->metadata;
}

void Fetcher::request(const QString& link) {
  // A cached failure also stops here, so a link that failed is not tried again for 300 seconds.
  if (cached(link) || inFlight_.contains(link)) return;
  spawn(fetch(link), "LinkPreviewFetcher");
}

// `link` is taken by value because the coroutine can outlive the caller's string. The cache key is
// the link exactly as given, while the URL is built from its trimmed form.
QCoro::Task<std::optional<Metadata>> Fetcher::fetch(QString link) {
  if (auto hit = cached(link)) co_return *hit;
  const QUrl url(link.trimmed(), QUrl::StrictMode);
  std::optional<Metadata> metadata;
  // A refused address makes no request but is still cached and announced as a failure.
  if (mayFetch(url)) {
    inFlight_.insert(link);
    QPointer<Fetcher> self(this);
    auto loading = load(url);
    metadata = co_await std::move(loading);
    // The Fetcher may have been destroyed during the wait; past this point its members are used.
    if (!self) co_return metadata;
    inFlight_.remove(link);
  }
  const auto keep = metadata ? kCacheTime : kFailureCacheTime;
  // The entry must be in place before the signal, because LinkPreview::onFetched reads the result
  // from the cache.
  cache_.insert(link, Entry{clock_().addSecs(keep.count()), metadata});
  Q_EMIT fetched(link);
  co_return metadata;
}

QCoro::Task<std::optional<Metadata>> Fetcher::load(QUrl url) {
  ++requests_;
  try {
    // The sink lives in the coroutine frame, so the raw pointer in the options stays valid while
    // the request is awaited.
    BoundedSink page(kMaxPageBytes);
    RequestOptions options;
    options.method = "GET";
    options.path = url.toString(QUrl::FullyEncoded);
    options.responseType = ResponseType::bytes;
    options.headers.set("User-Agent", kUserAgent);
    options.headers.set("Accept", "text/html,application/xhtml+xml");
    options.connectTimeout = kTimeout;
    options.receiveTimeout = kTimeout;
    options.deadline = kDeadline;
    options.responseSink = &page;
    auto request = client_->request(std::move(options));
    const HttpResponse response = co_await std::move(request);
    // Relative addresses are resolved against the response's URL when it is valid, else against
    // the one asked for.
    auto reading = readMetadata(std::move(page.data), response.url.isValid() ? response.url : url);
    Metadata metadata = co_await std::move(reading);
    // isEmpty ignores `url`, so a page that gives nothing but its own address counts as a failure.
    if (metadata.isEmpty()) co_return std::nullopt;
    co_return metadata;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

}  // namespace link_preview

LinkPreview::LinkPreview(QObject* parent) : QObject(parent) {}

// Prefers the Fetcher registered in the container. Otherwise all cards share one that is created
// at first need and never deleted.
link_preview::Fetcher* LinkPreview::fetcher() {
  auto& container = Container::instance();
  if (container.isRegistered<link_preview::Fetcher>()) return container.get<link_preview::Fetcher>().get();
  static link_preview::Fetcher* own = new link_preview::Fetcher();
  return own;
}

void LinkPreview::setLink(const QString& link) {
  if (link == link_) return;
  link_ = link;
  metadata_.reset();
  Q_EMIT linkChanged();
  auto* source = fetcher();
  if (auto hit = source->cached(link)) {
    loading_ = false;
    metadata_ = *hit;
    Q_EMIT changed();
    return;
  }
  loading_ = true;
  Q_EMIT changed();
  // A card reused for another link hears only its own.
  connect(source, &link_preview::Fetcher::fetched, this, &LinkPreview::onFetched, Qt::UniqueConnection);
  // Comes last because a refused link is answered inside this call: `fetched` is then emitted at
  // once, and onFetched needs the connection and `loading_` already set.
  source->request(link);
}

void LinkPreview::onFetched(const QString& link) {
  // The signal reaches each connected card whatever its link, and a card that already has its
  // answer ignores repeats.
  if (link != link_ || !loading_) return;
  if (auto hit = fetcher()->cached(link)) apply(*hit);
}

void LinkPreview::apply(std::optional<link_preview::Metadata> metadata) {
  loading_ = false;
  metadata_ = std::move(metadata);
  Q_EMIT changed();
}

// The first text that is not blank wins: title, site name, the page's address, then the link
// itself.
QString LinkPreview::title() const {
  if (!metadata_) return link_;
  for (const QString& candidate : {metadata_->title.trimmed(), metadata_->siteName.trimmed(), metadata_->url.trimmed()}) {
    if (!candidate.isEmpty()) return candidate;
  }
  return link_;
}

QString LinkPreview::favicon() const {
  const QUrl url(link_);
  if (url.host().isEmpty()) return {};
  QUrl icon;
  icon.setScheme(url.scheme().toLower());
  icon.setHost(url.host());
  icon.setPort(url.port());
  icon.setPath(QStringLiteral("/favicon.ico"));
  return link_preview::mayFetch(icon) ? icon.toString(QUrl::FullyEncoded) : QString();
}

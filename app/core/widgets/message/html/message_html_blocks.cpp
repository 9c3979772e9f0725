#include "core/widgets/message/html/message_html_blocks.h"

#include <QColor>
#include <QCoreApplication>
#include <QHash>
#include <QLocale>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QTimer>
#include <QVariantList>

#include <atomic>

#include <gumbo.h>

#include <cctype>
#include <cmath>
#include <list>

#include "core/widgets/message/html/message_html_builder.h"
#include "core/widgets/message/html/message_html_limits.h"
#include "core/widgets/message/html/message_html_nodes.h"
#include "core/widgets/message/html/message_html_readers.h"

namespace message_html {

using detail::Builder;
using detail::previewLinksOf;

namespace {

// Reads kept of each kind (bodies with their spoken text; chat-list lines with
// theirs): enough for the open lists' rows and the messages on screen.
constexpr int kCacheSize = 2000;

}  // namespace

QVariantMap Block::toVariant() const {
  static const char* const kinds[] = {"paragraph", "heading", "listItem", "code",  "quote", "divider",
                                      "spoilerHeader", "spoiler", "table", "image", "video", "file"};
  QVariantMap map{{QStringLiteral("kind"), formula ? QStringLiteral("formula") : QString::fromLatin1(kinds[int(kind)])},
                  {QStringLiteral("text"), text},
                  {QStringLiteral("level"), level},
                  {QStringLiteral("marker"), marker},
                  {QStringLiteral("url"), url},
                  {QStringLiteral("label"), label},
                  {QStringLiteral("width"), width},
                  {QStringLiteral("height"), height},
                  {QStringLiteral("columns"), columns},
                  {QStringLiteral("more"), more},
                  {QStringLiteral("joinsAbove"), joinsAbove},
                  {QStringLiteral("joinsBelow"), joinsBelow},
                  {QStringLiteral("anonymous"), anonymous},
                  {QStringLiteral("link"), link},
                  {QStringLiteral("original"), original}};
  if (!children.isEmpty()) {
    QVariantList list;
    for (const Block& child : children) list.append(child.toVariant());
    map.insert(QStringLiteral("children"), list);
  }
  if (!rows.isEmpty()) {
    QVariantList list;
    for (qsizetype r = 0; r < rows.size(); ++r) {
      QVariantList cells;
      for (const TableCell& cell : rows[r]) cells.append(cell.text);
      list.append(QVariantMap{{QStringLiteral("cells"), cells}, {QStringLiteral("header"), headerRows.value(r)}});
    }
    map.insert(QStringLiteral("rows"), list);
  }
  return map;
}

Message parseMessage(const QString& html, const QString& baseUrl, const QLocale& locale) {
  const BoundedParse parse(html);
  const GumboNode* root = parse.root();
  if (!root) return {};
  Builder builder(baseUrl, true, locale);
  // html > body: the message's own elements.
  const GumboNode* body = nullptr;
  const GumboVector& children = root->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY) body = child;
  }
  if (body) {
    const GumboVector& items = body->v.element.children;
    for (unsigned i = 0; i < items.length; ++i) builder.walk(static_cast<const GumboNode*>(items.data[i]), 1);
  }
  Message message;
  message.blocks = builder.take();
  message.previewLinks = previewLinksOf(root, baseUrl);
  message.spoken = detail::spokenTextOf(parse, locale);
  message.cut = parse.cut();
  // What was left unread is said to be there.
  if (message.cut) {
    Block more;
    more.text = QStringLiteral("…");
    message.blocks.append(more);
  }
  return message;
}

Blocks buildBlocks(const QString& html, const QString& baseUrl) { return parseMessage(html, baseUrl).blocks; }

namespace {

// A body is keyed by itself, shared rather than copied: a key built by joining the
// parts would copy a body of megabytes on every look-up.
struct CacheKey {
  qint64 messageId = 0;
  QString locale;
  QString baseUrl;
  QString html;
  bool operator==(const CacheKey&) const = default;
};

size_t qHash(const CacheKey& key, size_t seed = 0) {
  return qHashMulti(seed, key.messageId, key.locale, key.baseUrl, key.html);
}

// The newest kCacheSize reads of one kind.
template <class Value>
class ReadCache {
 public:
  std::shared_ptr<const Value> find(const CacheKey& key) {
    QMutexLocker lock(&mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    ages_.splice(ages_.begin(), ages_, it->age);
    return it->value;
  }

  // The value kept for the key, or `value` kept from now on.
  std::shared_ptr<const Value> keep(const CacheKey& key, std::shared_ptr<const Value> value) {
    QMutexLocker lock(&mutex_);
    if (const auto it = entries_.find(key); it != entries_.end()) return it->value;
    ages_.push_front(key);
    entries_.insert(key, Entry{value, ages_.begin()});
    while (entries_.size() > kCacheSize) {
      entries_.remove(ages_.back());
      ages_.pop_back();
    }
    return value;
  }

 private:
  struct Entry {
    std::shared_ptr<const Value> value;
    std::list<CacheKey>::iterator age;
  };
  QMutex mutex_;
  QHash<CacheKey, Entry> entries_;
  std::list<CacheKey> ages_;  // newest first
};

ReadCache<Message>& messageCache() {
  static ReadCache<Message> cache;
  return cache;
}

ReadCache<MessageLine>& lineCache() {
  static ReadCache<MessageLine> cache;
  return cache;
}

CacheKey cacheKey(qint64 messageId, const QString& html, const QString& baseUrl, const QLocale& locale) {
  return CacheKey{messageId, locale.name(), baseUrl, html};
}

}  // namespace

std::shared_ptr<const Message> findCachedMessage(qint64 messageId, const QString& html, const QString& baseUrl,
                                                 const QLocale& locale) {
  return messageCache().find(cacheKey(messageId, html, baseUrl, locale));
}

std::shared_ptr<const Message> cachedMessage(qint64 messageId, const QString& html, const QString& baseUrl,
                                             const QLocale& locale) {
  const CacheKey key = cacheKey(messageId, html, baseUrl, locale);
  if (auto found = messageCache().find(key)) return found;
  return messageCache().keep(key, std::make_shared<const Message>(parseMessage(html, baseUrl, locale)));
}

MessageLine parseLine(const QString& html, const QLocale& locale) {
  const BoundedParse parse(html);
  return MessageLine{detail::previewRunsOf(parse, locale), detail::spokenSummaryOf(parse, locale)};
}

std::shared_ptr<const MessageLine> findCachedLine(const QString& html, const QLocale& locale) {
  return lineCache().find(cacheKey(0, html, QString(), locale));
}

std::shared_ptr<const MessageLine> cachedLine(const QString& html, const QLocale& locale) {
  const CacheKey key = cacheKey(0, html, QString(), locale);
  if (auto found = lineCache().find(key)) return found;
  return lineCache().keep(key, std::make_shared<const MessageLine>(parseLine(html, locale)));
}

QThreadPool& readers() {
  // Two at a time, so a page of huge messages cannot hold a reader's memory each.
  struct Readers : QThreadPool {
    Readers() { setMaxThreadCount(2); }
  };
  static Readers pool;
  return pool;
}

namespace {

// Plain readings made when a read takes too long: beside the readers, which the
// slow read may still hold.
QThreadPool& plainReaders() {
  struct PlainReaders : QThreadPool {
    PlainReaders() { setMaxThreadCount(1); }
  };
  static PlainReaders pool;
  return pool;
}

// A read past its limit gives its place among the readers to the reads queued
// behind it, up to this many at once: what it holds is no more than one reader's.
constexpr int kSpareReaders = 2;
std::atomic<int> sparesLent{0};

// Where a read's worker is: queued (past its limit already: overdue), reading,
// reading past its limit with its place lent, or done.
enum class Worker { queued, overdue, reading, lent, done };

// Lends a reader's place to the queue while a read past its limit goes on, when a
// spare place is left.
bool lendPlace() {
  if (++sparesLent <= kSpareReaders) {
    readers().releaseThread();
    return true;
  }
  --sparesLent;
  return false;
}

// A read in flight and the rows waiting for it.
template <class Value>
struct InFlight {
  using Done = std::function<void(std::shared_ptr<const Value>)>;
  struct Waiter {
    QPointer<QObject> context;
    Done done;
  };
  CacheKey key;
  QList<Waiter> waiters;
  // The plain reading shown while the read goes on past its limit.
  std::shared_ptr<const Value> standIn;
  bool settled = false;
  std::shared_ptr<std::atomic<Worker>> worker = std::make_shared<std::atomic<Worker>>(Worker::queued);
};

// Reads in flight of one kind, by content; touched on the thread that asks for reads only.
template <class Value>
QHash<CacheKey, std::shared_ptr<InFlight<Value>>>& inFlight() {
  static QHash<CacheKey, std::shared_ptr<InFlight<Value>>> reads;
  return reads;
}

// The read goes to every row waiting for it; the read is over.
template <class Value>
void settle(const std::shared_ptr<InFlight<Value>>& read, std::shared_ptr<const Value> value) {
  if (read->settled) return;
  read->settled = true;
  auto& reads = inFlight<Value>();
  if (const auto it = reads.constFind(read->key); it != reads.cend() && *it == read) reads.erase(it);
  const auto waiters = std::move(read->waiters);
  for (const auto& waiter : waiters) {
    if (waiter.context) waiter.done(value);
  }
}

// The plain reading stands in for a read past its limit: the rows show it, and keep
// waiting for the read.
template <class Value>
void standIn(const std::shared_ptr<InFlight<Value>>& read, std::shared_ptr<const Value> value) {
  if (read->settled || read->standIn) return;
  read->standIn = value;
  // A row that asks meanwhile joins the list: only those waiting now.
  const auto waiters = read->waiters;
  for (const auto& waiter : waiters) {
    if (waiter.context) waiter.done(value);
  }
}

// Marks a plain reading as standing in for the read.
void markStandIn(Message& message) { message.standIn = true; }
void markStandIn(MessageLine&) {}

// Runs `work` on `pool`, its answer handed to `then` on `home`'s thread.
template <class Value>
void readOn(QThreadPool& pool, QObject* home, std::function<std::shared_ptr<const Value>()> work,
            std::function<void(std::shared_ptr<const Value>)> then) {
  QPointer<QObject> guard(home);
  pool.start([guard, work = std::move(work), then = std::move(then)] {
    std::shared_ptr<const Value> value;
    try {
      value = work();
    } catch (...) {
      value = std::make_shared<const Value>();
    }
    if (!guard) return;
    QMetaObject::invokeMethod(
        guard.data(), [then, value] { then(value); }, Qt::QueuedConnection);
  });
}

// A read of `key` on the readers' worker, cached in `cache`: `done` at once with a
// cached read, else with the read when it ends; past `limitMs`, first with the plain
// one, which stands in until then.
template <class Value>
void startRead(ReadCache<Value>& cache, const CacheKey& key, int limitMs, QObject* context,
               typename InFlight<Value>::Done done, std::function<Value()> read, std::function<Value()> plain) {
  if (auto found = cache.find(key)) {
    done(std::move(found));
    return;
  }
  auto& reads = inFlight<Value>();
  std::shared_ptr<InFlight<Value>> flight = reads.value(key);
  if (flight) {
    flight->waiters.append(typename InFlight<Value>::Waiter{context, done});
    if (flight->standIn) done(flight->standIn);
    return;
  }
  flight = std::make_shared<InFlight<Value>>();
  flight->key = key;
  reads.insert(key, flight);
  flight->waiters.append(typename InFlight<Value>::Waiter{context, std::move(done)});
  QObject* home = QCoreApplication::instance();
  readOn<Value>(
      readers(), home,
      [&cache, key, read = std::move(read), plain, worker = flight->worker] {
        // A place lent past the limit is taken back, however the read ends.
        struct TakeBack {
          std::shared_ptr<std::atomic<Worker>> worker;
          ~TakeBack() {
            if (worker->exchange(Worker::done) != Worker::lent) return;
            readers().reserveThread();
            --sparesLent;
          }
        } takeBack{worker};
        // A read that starts past its limit lends its place at once.
        if (Worker queued = Worker::queued; !worker->compare_exchange_strong(queued, Worker::reading)) {
          worker->store(lendPlace() ? Worker::lent : Worker::reading);
        }
        if (auto found = cache.find(key)) return found;
        std::shared_ptr<const Value> value;
        try {
          value = std::make_shared<const Value>(read());
        } catch (...) {
          // A read that fails shows the plain text for good.
          value = std::make_shared<const Value>(plain());
        }
        return cache.keep(key, std::move(value));
      },
      [flight](std::shared_ptr<const Value> value) { settle(flight, std::move(value)); });
  QTimer::singleShot(limitMs, home, [flight, home, plain = std::move(plain)] {
    if (flight->settled) return;
    // The reads queued behind this one go on beside it.
    // A read still queued lends its place when it starts.
    Worker state = Worker::queued;
    if (!flight->worker->compare_exchange_strong(state, Worker::overdue) && state == Worker::reading &&
        lendPlace() && !flight->worker->compare_exchange_strong(state, Worker::lent)) {
      // It ended meanwhile.
      readers().reserveThread();
      --sparesLent;
    }
    readOn<Value>(
        plainReaders(), home,
        [plain] {
          Value value = plain();
          markStandIn(value);
          return std::make_shared<const Value>(std::move(value));
        },
        [flight](std::shared_ptr<const Value> value) { standIn(flight, std::move(value)); });
  });
}

}  // namespace

void readLine(const QString& html, const QLocale& locale, QObject* context,
              std::function<void(std::shared_ptr<const MessageLine>)> done) {
  startRead<MessageLine>(
      lineCache(), cacheKey(0, html, QString(), locale), kLineReadLimitMs, context, std::move(done),
      [html, locale] { return parseLine(html, locale); }, [html] { return plainLine(html); });
}

void readMessage(const QString& html, const QString& baseUrl, const QLocale& locale, QObject* context,
                 std::function<void(std::shared_ptr<const Message>)> done) {
  startRead<Message>(
      messageCache(), cacheKey(0, html, baseUrl, locale), kMessageReadLimitMs, context, std::move(done),
      [html, baseUrl, locale] { return parseMessage(html, baseUrl, locale); }, [html] { return plainMessage(html); });
}

QString toCssRgba(const QColor& color) {
  auto channel = [](double value) { return QString::number(int(std::round(value * 255))); };
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(channel(color.redF()), channel(color.greenF()), channel(color.blueF()),
           QString::number(color.alphaF(), 'f', 3));
}

QString emojiFromCode(const QString& code) {
  const QString trimmed = code.trimmed();
  const QString replacement(QChar(0xFFFD));
  if (trimmed.isEmpty()) return replacement;
  QString out;
  for (const QString& group : trimmed.split(QLatin1Char('-'))) {
    bool ok = false;
    if (group.isEmpty() || group.size() > 6) return replacement;
    for (const QChar c : group) {
      if (!isxdigit(c.toLatin1()) || c.unicode() > 0x7f) return replacement;
    }
    const uint value = group.toUInt(&ok, 16);
    if (!ok || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return replacement;
    const char32_t point = value;
    out += QString::fromUcs4(&point, 1);
  }
  return out;
}

}  // namespace message_html

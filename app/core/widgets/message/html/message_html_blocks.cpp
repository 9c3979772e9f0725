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
  bool settled = false;
};

// Reads in flight of one kind, by content; touched on the thread that asks for reads only.
template <class Value>
QHash<CacheKey, std::shared_ptr<InFlight<Value>>>& inFlight() {
  static QHash<CacheKey, std::shared_ptr<InFlight<Value>>> reads;
  return reads;
}

// The first answer for a read goes to every row waiting for it.
template <class Value>
void settle(const std::shared_ptr<InFlight<Value>>& read, std::shared_ptr<const Value> value) {
  if (read->settled) return;
  read->settled = true;
  auto& reads = inFlight<Value>();
  if (const auto it = reads.constFind(read->key); it != reads.cend() && *it == read) reads.erase(it);
  for (const auto& waiter : std::as_const(read->waiters)) {
    if (waiter.context) waiter.done(value);
  }
}

// Runs `work` on `pool`, its answer handed to `settle` on `home`'s thread.
template <class Value>
void readOn(QThreadPool& pool, QObject* home, const std::shared_ptr<InFlight<Value>>& read,
            std::function<std::shared_ptr<const Value>()> work) {
  QPointer<QObject> guard(home);
  pool.start([guard, read, work = std::move(work)] {
    std::shared_ptr<const Value> value;
    try {
      value = work();
    } catch (...) {
      value = std::make_shared<const Value>();
    }
    if (!guard) return;
    QMetaObject::invokeMethod(
        guard.data(), [read, value] { settle(read, value); }, Qt::QueuedConnection);
  });
}

// A read of `key` on the readers' worker, cached in `cache`: `done` at once with a
// cached read, else with the first of the read and, past `limitMs`, the plain one.
template <class Value>
void startRead(ReadCache<Value>& cache, const CacheKey& key, int limitMs, QObject* context,
               typename InFlight<Value>::Done done, std::function<Value()> read, std::function<Value()> plain) {
  if (auto found = cache.find(key)) {
    done(std::move(found));
    return;
  }
  auto& reads = inFlight<Value>();
  std::shared_ptr<InFlight<Value>> flight = reads.value(key);
  const bool started = flight != nullptr;
  if (!started) {
    flight = std::make_shared<InFlight<Value>>();
    flight->key = key;
    reads.insert(key, flight);
  }
  flight->waiters.append(typename InFlight<Value>::Waiter{context, std::move(done)});
  if (started) return;
  QObject* home = QCoreApplication::instance();
  readOn<Value>(readers(), home, flight, [&cache, key, read = std::move(read), plain] {
    if (auto found = cache.find(key)) return found;
    std::shared_ptr<const Value> value;
    try {
      value = std::make_shared<const Value>(read());
    } catch (...) {
      // A read that fails shows the plain text, as one that takes too long.
      value = std::make_shared<const Value>(plain());
    }
    return cache.keep(key, std::move(value));
  });
  // A read that takes too long is abandoned for the text without its markup.
  QTimer::singleShot(limitMs, home, [&cache, flight, home, plain = std::move(plain)] {
    if (flight->settled) return;
    readOn<Value>(plainReaders(), home, flight, [&cache, flight, plain] {
      return cache.keep(flight->key, std::make_shared<const Value>(plain()));
    });
  });
}

// Noncharacters stand for words in spoken text; none comes from the message itself.
bool isWordMark(QChar c) { return c.unicode() >= 0xFDD0 && c.unicode() <= 0xFDEF; }

// "&amp;" and its kind at `i` (just past the "&"): the character and how many
// characters the entity takes, or none.
std::pair<QString, qsizetype> entityAt(const QString& html, qsizetype i) {
  static const std::pair<const char*, const char*> named[] = {
      {"amp;", "&"}, {"lt;", "<"}, {"gt;", ">"}, {"quot;", "\""}, {"apos;", "'"}, {"nbsp;", " "}};
  for (const auto& [name, text] : named) {
    const QLatin1String entity(name);
    if (QStringView(html).mid(i, entity.size()) == entity) return {QString::fromLatin1(text), entity.size()};
  }
  if (i < html.size() && html[i] == u'#') {
    const bool hex = i + 1 < html.size() && (html[i + 1] == u'x' || html[i + 1] == u'X');
    qsizetype end = i + (hex ? 2 : 1);
    const qsizetype digits = end;
    while (end < html.size() && end - digits < 8 && html[end].unicode() < 0x80 &&
           (hex ? isxdigit(html[end].unicode()) : isdigit(html[end].unicode()))) {
      ++end;
    }
    if (end > digits && end < html.size() && html[end] == u';') {
      const uint value = QStringView(html).mid(digits, end - digits).toUInt(nullptr, hex ? 16 : 10);
      if (value > 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
        const char32_t point = value;
        return {QString::fromUcs4(&point, 1), end + 1 - i};
      }
    }
  }
  return {QString(), 0};
}

}  // namespace

namespace {

// Tags that end a line of a message's text.
bool endsLine(QStringView name) {
  static const QStringList names = {QStringLiteral("p"),  QStringLiteral("br"), QStringLiteral("div"),
                                    QStringLiteral("li"), QStringLiteral("tr"), QStringLiteral("pre"),
                                    QStringLiteral("hr"), QStringLiteral("blockquote"), QStringLiteral("h1"),
                                    QStringLiteral("h2"), QStringLiteral("h3"), QStringLiteral("h4"),
                                    QStringLiteral("h5"), QStringLiteral("h6")};
  for (const QString& known : names) {
    if (name.compare(known, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

}  // namespace

QString plainText(const QString& html, qsizetype limit, bool* more, bool lines) {
  QString text;
  // What separates the next character from the text before it: none, a space or a line.
  enum class Gap { none, space, line } gap = Gap::none;
  auto add = [&](const QString& piece) {
    for (const QChar c : piece) {
      if (isWordMark(c)) continue;
      if (c.isSpace()) {
        if (!text.isEmpty() && gap == Gap::none) gap = Gap::space;
        continue;
      }
      if (gap != Gap::none) text += gap == Gap::line ? QLatin1Char('\n') : QLatin1Char(' ');
      gap = Gap::none;
      text += c;
    }
  };
  const qsizetype size = html.size();
  qsizetype i = 0;
  for (; i < size && text.size() < limit;) {
    const QChar c = html[i];
    if (c == u'<') {
      if (QStringView(html).mid(i, 4) == u"<!--") {
        const qsizetype end = html.indexOf(QStringLiteral("-->"), i + 4);
        i = end < 0 ? size : end + 3;
        continue;
      }
      const qsizetype end = html.indexOf(QLatin1Char('>'), i + 1);
      if (end < 0) break;
      // What scripts and styles hold is no text of the message.
      for (const QLatin1String name : {QLatin1String("script"), QLatin1String("style")}) {
        if (QStringView(html).mid(i + 1, name.size()).compare(name, Qt::CaseInsensitive) == 0) {
          const qsizetype close = html.indexOf(QLatin1String("</") + name, end, Qt::CaseInsensitive);
          i = close < 0 ? size : close;
          break;
        }
      }
      if (i < end) {
        qsizetype name = i + 1 + (html[i + 1] == u'/' ? 1 : 0);
        qsizetype nameEnd = name;
        while (nameEnd < end && html[nameEnd].isLetterOrNumber()) ++nameEnd;
        if (!text.isEmpty()) {
          if (lines && endsLine(QStringView(html).mid(name, nameEnd - name))) gap = Gap::line;
          else if (gap == Gap::none) gap = Gap::space;
        }
        i = end + 1;
      }
      continue;
    }
    if (c == u'&') {
      const auto [decoded, length] = entityAt(html, i + 1);
      if (length > 0) {
        add(decoded);
        i += 1 + length;
        continue;
      }
    }
    add(QString(c));
    ++i;
  }
  if (more) *more = text.size() > limit || (text.size() == limit && i < size);
  text.truncate(limit);
  return text;
}

MessageLine plainLine(const QString& html) {
  // More than a row shows.
  const QString text = plainText(html, 300);
  MessageLine line;
  if (!text.isEmpty()) line.preview.append(PreviewRun{PreviewRun::Kind::text, text, QString()});
  line.spoken = text;
  return line;
}

void readLine(const QString& html, const QLocale& locale, QObject* context,
              std::function<void(std::shared_ptr<const MessageLine>)> done) {
  startRead<MessageLine>(
      lineCache(), cacheKey(0, html, QString(), locale), kLineReadLimitMs, context, std::move(done),
      [html, locale] { return parseLine(html, locale); }, [html] { return plainLine(html); });
}

Message plainMessage(const QString& html) {
  // More than a body shows before "Show more".
  constexpr qsizetype kChars = 20000;
  bool more = false;
  QString text = plainText(html, kChars, &more, true);
  Message message;
  if (more) text += QChar(0x2026);
  for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    Block paragraph;
    paragraph.text = line.toHtmlEscaped();
    message.blocks.append(paragraph);
  }
  message.spoken = text;
  message.cut = more;
  return message;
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

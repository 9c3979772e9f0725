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

using LineDone = std::function<void(std::shared_ptr<const MessageLine>)>;

// A row's read in flight and the rows waiting for it.
struct LineRead {
  struct Waiter {
    QPointer<QObject> context;
    LineDone done;
  };
  CacheKey key;
  QList<Waiter> waiters;
  bool settled = false;
};

// Reads in flight, by content; touched on the thread that asks for reads only.
QHash<CacheKey, std::shared_ptr<LineRead>>& lineReads() {
  static QHash<CacheKey, std::shared_ptr<LineRead>> reads;
  return reads;
}

// The first answer for a read goes to every row waiting for it.
void settle(const std::shared_ptr<LineRead>& read, std::shared_ptr<const MessageLine> line) {
  if (read->settled) return;
  read->settled = true;
  auto& reads = lineReads();
  if (const auto it = reads.constFind(read->key); it != reads.cend() && *it == read) reads.erase(it);
  for (const auto& waiter : std::as_const(read->waiters)) {
    if (waiter.context) waiter.done(line);
  }
}

// Runs `work` on `pool`, its answer handed to `settle` on `home`'s thread.
void readOn(QThreadPool& pool, QObject* home, const std::shared_ptr<LineRead>& read,
            std::function<std::shared_ptr<const MessageLine>()> work) {
  QPointer<QObject> guard(home);
  pool.start([guard, read, work = std::move(work)] {
    std::shared_ptr<const MessageLine> line;
    try {
      line = work();
    } catch (...) {
      line = std::make_shared<const MessageLine>();
    }
    if (!guard) return;
    QMetaObject::invokeMethod(
        guard.data(), [read, line] { settle(read, line); }, Qt::QueuedConnection);
  });
}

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

MessageLine plainLine(const QString& html) {
  // More than a row shows.
  constexpr qsizetype kChars = 300;
  QString text;
  bool space = false;
  auto add = [&](const QString& piece) {
    for (const QChar c : piece) {
      if (c.isSpace()) {
        space = !text.isEmpty();
        continue;
      }
      if (space) text += QLatin1Char(' ');
      space = false;
      text += c;
    }
  };
  const qsizetype size = html.size();
  for (qsizetype i = 0; i < size && text.size() < kChars;) {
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
        space = !text.isEmpty();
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
  MessageLine line;
  if (!text.isEmpty()) line.preview.append(PreviewRun{PreviewRun::Kind::text, text, QString()});
  line.spoken = text;
  return line;
}

void readLine(const QString& html, const QLocale& locale, QObject* context, LineDone done) {
  const CacheKey key = cacheKey(0, html, QString(), locale);
  if (auto found = lineCache().find(key)) {
    done(std::move(found));
    return;
  }
  auto& reads = lineReads();
  std::shared_ptr<LineRead> read = reads.value(key);
  const bool started = read != nullptr;
  if (!started) {
    read = std::make_shared<LineRead>();
    read->key = key;
    reads.insert(key, read);
  }
  read->waiters.append(LineRead::Waiter{context, std::move(done)});
  if (started) return;
  QObject* home = QCoreApplication::instance();
  readOn(readers(), home, read, [html, locale] { return cachedLine(html, locale); });
  // A read that takes too long is abandoned for the text without its markup.
  QTimer::singleShot(kLineReadLimitMs, home, [read, html, home] {
    if (read->settled) return;
    readOn(plainReaders(), home, read, [read, html] {
      return lineCache().keep(read->key, std::make_shared<const MessageLine>(plainLine(html)));
    });
  });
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

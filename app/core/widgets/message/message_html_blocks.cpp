/*
 * Turns a message's HTML into blocks, preview links, preview runs and spoken text, and remembers
 * the results. A single bounded parse feeds all four, so they describe the same, possibly
 * shortened, input. Look-ups go through one process-wide cache guarded by a mutex, where a hash
 * finds the entry and a list keeps the order of use. A miss parses without the lock, then stores
 * the result and drops the entries unused for longest. Block::toVariant gives the views their form
 * of a block, and two small helpers format colours and decode emoji codes.
 */
#include "core/widgets/message/message_html_blocks.h"

#include <QColor>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QVariantList>

#include <gumbo.h>

#include <cctype>
#include <cmath>
#include <list>

#include "core/widgets/message/message_html_builder.h"
#include "core/widgets/message/message_html_limits.h"
#include "core/widgets/message/message_html_nodes.h"
#include "core/widgets/message/message_html_readers.h"

namespace message_html {

using detail::Builder;
using detail::previewLinksOf;

namespace {

// The body, the chat list's line and the spoken text of a message share its read:
// enough for the open lists' rows and the messages on screen.
constexpr int kCacheSize = 2000;

}  // namespace

QVariantMap Block::toVariant() const {
  // Indexed by the number of `kind`, so the names must stand in the order of the enum's values; a
  // kind added there needs its name at the same place here.
  static const char* const kinds[] = {"paragraph", "heading", "listItem", "code",  "quote", "divider",
                                      "spoilerHeader", "spoiler", "table", "image", "video", "file"};
  QVariantMap map{{QStringLiteral("kind"), QString::fromLatin1(kinds[int(kind)])},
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
  // "children" and "rows" are put in only when there are some, so a reader must expect either key
  // to be absent. Children are converted by the same method, to whatever depth they nest.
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
      // value(r) gives the default instead of reading out of range when headerRows is shorter than
      // rows.
      list.append(QVariantMap{{QStringLiteral("cells"), cells}, {QStringLiteral("header"), headerRows.value(r)}});
    }
    map.insert(QStringLiteral("rows"), list);
  }
  return map;
}

Message parseMessage(const QString& html, const QString& baseUrl, const QLocale& locale) {
  const BoundedParse parse(html);
  const GumboNode* root = parse.root();
  // Without a tree the result is an empty Message, with no blocks and no cut mark; cachedMessage
  // stores it like any other.
  if (!root) return {};
  Builder builder(baseUrl, true, locale);
  // html > body: the message's own elements.
  const GumboNode* body = nullptr;
  const GumboVector& children = root->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    // The type is tested before the tag because a node's `v` is a union: `element` may be read
    // only on element nodes, and the children here can also be comments or whitespace.
    if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY) body = child;
  }
  if (body) {
    const GumboVector& items = body->v.element.children;
    for (unsigned i = 0; i < items.length; ++i) builder.walk(static_cast<const GumboNode*>(items.data[i]), 1);
  }
  Message message;
  message.blocks = builder.take();
  // Links are collected from the root, and the two texts below from the parse itself, so none of
  // them depends on the blocks the builder made.
  message.previewLinks = previewLinksOf(root, baseUrl);
  message.preview = detail::previewRunsOf(parse, locale);
  message.spoken = detail::spokenTextOf(parse, locale);
  message.cut = parse.cut();
  // What was left unread is said to be there.
  if (message.cut) {
    // Added after the builder's blocks are taken, so the mark is the last block, even when no body
    // was found.
    Block more;
    more.text = QStringLiteral("…");
    message.blocks.append(more);
  }
  return message;
}

// Parses anew on each call; the cache is neither asked nor filled.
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

// Covers the same four fields as operator==, so equal keys hash alike; a field added to the key
// belongs in both.
size_t qHash(const CacheKey& key, size_t seed = 0) {
  return qHashMulti(seed, key.messageId, key.locale, key.baseUrl, key.html);
}

struct MessageCache {
  struct Entry {
    std::shared_ptr<const Message> message;
    // The entry's own place in `ages`. List iterators survive splicing and the removal of other
    // nodes, so it holds until this entry is evicted.
    std::list<CacheKey>::iterator age;
  };
  QMutex mutex;
  QHash<CacheKey, Entry> entries;
  std::list<CacheKey> ages;  // newest first
};

MessageCache& messageCache() {
  static MessageCache cache;
  return cache;
}

CacheKey cacheKey(qint64 messageId, const QString& html, const QString& baseUrl, const QLocale& locale) {
  // The locale is part of the key because parsing takes it: after a language change the look-up
  // misses instead of returning texts made for the old one. An edited message misses through its
  // html, and its former entry ages out.
  return CacheKey{messageId, locale.name(), baseUrl, html};
}

}  // namespace

std::shared_ptr<const Message> findCachedMessage(qint64 messageId, const QString& html, const QString& baseUrl,
                                                 const QLocale& locale) {
  MessageCache& cache = messageCache();
  const CacheKey key = cacheKey(messageId, html, baseUrl, locale);
  QMutexLocker lock(&cache.mutex);
  const auto it = cache.entries.find(key);
  if (it == cache.entries.end()) return nullptr;
  // Moves the node to the front without copying the key or invalidating `age`, so a hit costs no
  // reordering of the rest.
  cache.ages.splice(cache.ages.begin(), cache.ages, it->age);
  return it->message;
}

std::shared_ptr<const Message> cachedMessage(qint64 messageId, const QString& html, const QString& baseUrl,
                                             const QLocale& locale) {
  if (auto found = findCachedMessage(messageId, html, baseUrl, locale)) return found;
  // Parsed before the lock is taken, so a long message does not hold up other look-ups.
  auto message = std::make_shared<const Message>(parseMessage(html, baseUrl, locale));
  MessageCache& cache = messageCache();
  const CacheKey key = cacheKey(messageId, html, baseUrl, locale);
  QMutexLocker lock(&cache.mutex);
  // Another thread may have stored the same key during the parse. Its result wins and this one is
  // discarded, which keeps one node in `ages` per entry.
  if (const auto it = cache.entries.find(key); it != cache.entries.end()) return it->message;
  cache.ages.push_front(key);
  cache.entries.insert(key, MessageCache::Entry{message, cache.ages.begin()});
  while (cache.entries.size() > kCacheSize) {
    // The hash entry goes first, since its key is read from the node that pop_back destroys.
    // Readers still holding the evicted message keep it alive through their shared_ptr.
    cache.entries.remove(cache.ages.back());
    cache.ages.pop_back();
  }
  return message;
}

QString toCssRgba(const QColor& color) {
  // A channel of 0.5 gives 127.5, rounded to 128; alpha stays a fraction with three decimals, as
  // in "rgba(128, 0, 0, 0.500)".
  auto channel = [](double value) { return QString::number(int(std::round(value * 255))); };
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(channel(color.redF()), channel(color.greenF()), channel(color.blueF()),
           QString::number(color.alphaF(), 'f', 3));
}

// Reads hex code points joined by "-": "1f44d" gives one, "1f1f7-1f1fa" two in a single string.
// One bad group turns the whole result into U+FFFD, never a partial emoji.
QString emojiFromCode(const QString& code) {
  const QString trimmed = code.trimmed();
  const QString replacement(QChar(0xFFFD));
  if (trimmed.isEmpty()) return replacement;
  QString out;
  for (const QString& group : trimmed.split(QLatin1Char('-'))) {
    bool ok = false;
    // An empty group comes from a leading, trailing or doubled "-". Six digits are enough for
    // 10FFFF, the highest code point.
    if (group.isEmpty() || group.size() > 6) return replacement;
    for (const QChar c : group) {
      if (!isxdigit(c.toLatin1()) || c.unicode() > 0x7f) return replacement;
    }
    const uint value = group.toUInt(&ok, 16);
    // Surrogates are refused because they are no characters on their own.
    if (!ok || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return replacement;
    const char32_t point = value;
    out += QString::fromUcs4(&point, 1);
  }
  return out;
}

}  // namespace message_html

#pragma once

// The server's message HTML read into blocks the views draw: paragraphs of our own
// re-escaped rich text, headings, list items, code, quotes, spoilers, tables,
// uploaded images, videos and file tiles. Nothing of the input is executed or passed
// on unfiltered; nesting deeper than a fixed limit is kept as plain text.

#include <QColor>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QThreadPool>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace message_html {

enum class BlockKind { paragraph, heading, listItem, code, quote, divider, spoilerHeader, spoiler, table, image, video, file };

struct TableCell {
  QString text;  // rich text
};

struct Block {
  BlockKind kind = BlockKind::paragraph;
  // paragraph, heading, list item, table-less rich text: our rich text; code, spoiler,
  // spoiler header: plain text.
  QString text;
  int level = 0;   // heading 1..6; list depth from 0
  QString marker;  // list items: "•" or "3."
  QString url;     // image: the absolute address; video and file: the link target
  QString label;   // file: the link's text, "" for "File"; text with formulas: how it reads
  int width = 0;   // image size hint, 0 when none
  int height = 0;
  QList<Block> children;              // quote
  QList<QList<TableCell>> rows;       // table: every row as many cells as columns
  QList<bool> headerRows;             // table: rows of the table's thead
  int columns = 0;
  bool more = false;  // table, quote, code: cut by a limit, the rest not shown
  // quote: one piece of a quote built in several, joined to the piece above / below
  bool joinsAbove = false;
  bool joinsBelow = false;
  bool anonymous = false;  // image: loaded without credentials (not an upload)
  QString link;            // image: where a tap leads, "" for the full-screen view
  // image: the upload a server's thumbnail (url) stands for, shown full screen and
  // downloaded; "" when url is the upload itself
  QString original;
  bool formula = false;  // paragraph: a display formula, drawn on one line ("formula" to the view)

  QVariantMap toVariant() const;
};

using Blocks = QList<Block>;

// One piece of a message's first line, as the chat list shows it.
struct PreviewRun {
  enum class Kind { text, image, emoji, mention, spoiler };
  Kind kind = Kind::text;
  // text, mention: the words; emoji: the glyph; image: "Image" or "GIF"; spoiler
  // (one without a header): "", shown as the word for it
  QString text;
  QString href;  // the link the piece sits in, as written; "" outside links
  friend bool operator==(const PreviewRun&, const PreviewRun&) = default;
};

// One message read by a single parse: its blocks, its preview links and what a
// screen reader says of it.
struct Message {
  Blocks blocks;
  QStringList previewLinks;  // as extractPreviewLinks
  // The spoken text with its words left as marks (see message_spoken_text.h).
  QString spoken;
  bool cut = false;  // the HTML was longer than the readers take; the body ends in "…"
  // The plain text standing in for a read past its limit, until the read ends.
  bool standIn = false;
};

// What a chat-list row shows and says of a message, read by one parse of its own
// (no blocks): its first line and the first line a screen reader says of it, past a
// reply's quote (words as marks).
struct MessageLine {
  QList<PreviewRun> preview;
  QString spoken;
};

// The HTML of one message read once. `baseUrl` is the organization's trimmed base URL.
// `locale` gives the language of times.
Message parseMessage(const QString& html, const QString& baseUrl, const QLocale& locale = QLocale());
Blocks buildBlocks(const QString& html, const QString& baseUrl);
// The same, taken from a cache keyed by message id, content and base URL.
std::shared_ptr<const Message> cachedMessage(qint64 messageId, const QString& html, const QString& baseUrl,
                                             const QLocale& locale = QLocale());
// The cached read of a message, or null; never reads. Both are safe on any thread.
std::shared_ptr<const Message> findCachedMessage(qint64 messageId, const QString& html, const QString& baseUrl,
                                                 const QLocale& locale = QLocale());
// A chat-list row's read of a message, cached by content; safe on any thread.
MessageLine parseLine(const QString& html, const QLocale& locale = QLocale());
std::shared_ptr<const MessageLine> cachedLine(const QString& html, const QLocale& locale = QLocale());
std::shared_ptr<const MessageLine> findCachedLine(const QString& html, const QLocale& locale = QLocale());

// The worker threads that read message HTML, so that the window's thread never does.
QThreadPool& readers();
// How long a chat-list row's read may take before the row shows its plain text instead.
inline constexpr int kLineReadLimitMs = 1000;
// A chat-list row's read, made on the readers' worker and cached by content. `done`
// is called on the caller's thread while `context` lives: at once with the cached
// read when there is one, else when the read ends. A read that takes longer than
// kLineReadLimitMs is first answered with `plainLine`, which stands in until the read
// ends (the read goes on, and the reads queued behind it go on beside it). Reads of
// the same content are made once.
void readLine(const QString& html, const QLocale& locale, QObject* context,
              std::function<void(std::shared_ptr<const MessageLine>)> done);
// The HTML's text as the readers show it, without its markup, read by one scan in
// linear time: comments, scripts, styles and a spoiler's hidden part left out,
// character references decoded, pictures and emoji by their description, formulas
// by their TeX source, white space collapsed; and the same as what is spoken.
MessageLine plainLine(const QString& html);
// The same text, at most `limit` characters of it; `more` tells whether there was more.
// With `lines`, paragraphs, line breaks, list items and other blocks end lines ("\n").
QString plainText(const QString& html, qsizetype limit, bool* more = nullptr, bool lines = false);

// How long a message body's read may take before the body shows its plain text instead.
inline constexpr int kMessageReadLimitMs = 2000;
// A message body's read (as cachedMessage), made on the readers' worker: `done` is
// called as readLine's is, with `plainMessage` standing in when the read takes
// longer than kMessageReadLimitMs. Reads of the same content are made once.
void readMessage(const QString& html, const QString& baseUrl, const QLocale& locale, QObject* context,
                 std::function<void(std::shared_ptr<const Message>)> done);
// The body as paragraphs of its plain text, one a line (see plainText), a spoiler's
// hidden part as a spoiler that shows it on a tap, and the same spoken. The whole
// text the readers take, a long body shown in parts on "Show more"; a long run of
// characters without a blank may break anywhere.
Message plainMessage(const QString& html);

// What a block costs the view to build: one per view it makes, and more for long text.
int blockCost(const Block& block);
// The blocks that fit a budget of costs, in order; a table, quote or code block that
// does not fit whole is cut (marked `more`). `truncated` tells whether any was left out.
Blocks limitBlocks(const Blocks& blocks, int budget, bool* truncated = nullptr);
// What a message shows at first, and how much each "Show more" adds.
constexpr int kBlockBudget = 240;
// Quotes and spoilers nested deeper than `depth` are drawn inside the one at that
// depth: a quote there takes the blocks of the quotes in it.
void capNesting(Blocks& blocks, int depth);
constexpr int kMaxNesting = 8;
// The blocks with every quote that costs more than `step` cut into pieces of about
// that cost, which draw as one quote; other blocks stay whole.
Blocks splitQuotes(const Blocks& blocks, int step);

// Column widths of a table: each column between the width of its longest word and
// of its longest unwrapped line, the space given shared as a browser's automatic
// table layout does; `measure` gives the width of a plain-text run (`code`: set in
// monospace, `header`: in a header cell). `padding` is added to every cell, and no
// column is narrower than `minimum`.
struct ColumnWidths {
  QList<double> least;  // longest word
  QList<double> most;   // longest line
};
using TextMeasure = std::function<double(const QString& text, bool header, bool code)>;
ColumnWidths measureColumns(const Block& table, const TextMeasure& measure, double padding, double minimum);
QList<double> fitColumns(const ColumnWidths& widths, double available);

// The absolute address of an image link, or none.
std::optional<QString> buildImageUrl(const std::optional<QString>& link, const QString& baseUrl);

// "rgba(R, G, B, A)" with components 0..255 and the alpha with three decimals.
QString toCssRgba(const QColor& color);

// The first two distinct http(s) links worth a preview card: not the organization's
// own uploads (relative or on its host and port), not links on its own host.
QStringList extractPreviewLinks(const QString& html, const QString& baseUrl);

// The characters of an emoji code ("1f600", "1f468-200d-1f469"); U+FFFD when unreadable.
QString emojiFromCode(const QString& code);

// The video extensions, lower case.
bool isVideoExtension(const QString& extension);

}  // namespace message_html

namespace message_html {

// What a tap on a link in a message does.
struct LinkTap {
  enum class Action { none, download, launch, mention };
  Action action = Action::none;
  QString target;  // download: the server-relative path; launch: the URL; mention: the user id
};

LinkTap routeLinkTap(const QString& link, const QString& baseUrl);

}  // namespace message_html

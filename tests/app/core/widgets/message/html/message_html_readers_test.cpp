// Every reader of a message's HTML (body, chat-list line, spoken text, a chat-list
// row's read) takes a hostile body in about the time of a plain body of the same
// size, and the readers share their reads.

#include "core/config/app_constants.h"
#include "core/widgets/message/html/message_html_blocks.h"
#include "core/widgets/message/html/message_html_limits.h"
#include "core/widgets/message/html/message_spoken_text.h"
#include "features/messenger/message_preview.h"
#include "i18n/locale_settings.h"

#include <gtest/gtest.h>
#include <gumbo.h>

#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

const QString kReadersBase = QStringLiteral("https://chat.example.test");

// An ordinary message of about `bytes`: paragraphs of words with some marks and links.
QString plainBody(qsizetype bytes) {
  const QString paragraph = QStringLiteral(
      "<p>Plain words with <strong>some</strong> marks and <a href=\"https://example.org/a\">a link</a> "
      "as people write them, nothing nested.</p>\n");
  return paragraph.repeated(bytes / paragraph.size() + 1).left(bytes);
}

// What one run of `work` takes, in nanoseconds.
qint64 nanosOf(const std::function<void()>& work) {
  QElapsedTimer timer;
  timer.start();
  work();
  return timer.nsecsElapsed();
}

// Distinct attributes "a0=x a1=x …" of about `bytes`.
QString attributes(qsizetype bytes) {
  QString out;
  for (int i = 0; out.size() < bytes; ++i) out += QStringLiteral("a%1=x ").arg(i);
  return out;
}

// `times` copies of `piece`, each with its number for "%1".
QString numbered(const char* piece, int times) {
  QString out;
  for (int i = 0; i < times; ++i) out += QString::fromLatin1(piece).arg(i);
  return out;
}

struct HostileBody {
  const char* name;
  QString html;
};

// Formatting the parser makes again, with all its attributes, before each paragraph
// or list item that follows the end tag that closed it: every kind of its own, or
// kinds alike (of which the parser keeps three).
QList<HostileBody> remadeFormattingBodies() {
  return {
      {"formatting made again before each paragraph",
       QStringLiteral("<p>") + numbered("<b id=%1>", 250) + QStringLiteral("</p>") +
           QStringLiteral("<p>x</p>").repeated(9800)},
      {"formatting alike made again before each paragraph",
       QStringLiteral("<p>") + QStringLiteral("<b>").repeated(250) + QStringLiteral("</p>") +
           QStringLiteral("<p>x</p>").repeated(9800)},
      {"formatting made again in each list item",
       QStringLiteral("<ul><li>") + numbered("<i class=c%1>", 250) + QStringLiteral("<li>x</li>").repeated(6000) +
           QStringLiteral("</ul>")},
      {"formatting of eight attributes made again",
       QStringLiteral("<p>") + numbered("<b a0=%1 a1=%1 a2=%1 a3=%1 a4=%1 a5=%1 a6=%1 a7=%1>", 250) +
           QStringLiteral("</p>") + QStringLiteral("<p>x</p>").repeated(1900)},
  };
}

QList<HostileBody> hostileReaderBodies() {
  return QList<HostileBody>{
      {"40000 nested spans", QStringLiteral("<span class=\"x\">word ").repeated(40000)},
      {"20000 unclosed formatting tags", QStringLiteral("<b><i>word ").repeated(10000)},
      {"20000 unclosed divs", QStringLiteral("<div>word ").repeated(20000)},
      {"deep quotes", QStringLiteral("<blockquote><p>quoted ").repeated(10000)},
      {"deep lists", QStringLiteral("<ul><li>item ").repeated(10000)},
      {"deep spoilers",
       QStringLiteral("<div class=\"spoiler-block\"><div class=\"spoiler-header\">h</div><div class=\"spoiler-content\">")
           .repeated(5000)},
      // What the parser keeps open, not what the tags seem to say.
      {"20000 self-closing divs", QStringLiteral("<div/>word ").repeated(20000)},
      {"20000 stray end tags", QStringLiteral("<div></x>word ").repeated(20000)},
      {"end tags in comments", QStringLiteral("<div><!--</div>-->word ").repeated(10000)},
      {"end tags in raw text", QStringLiteral("<div><textarea></div></textarea>").repeated(5000)},
      {"end tags in an escaped script",
       QStringLiteral("<div><script><!--<script></script></div></script>").repeated(4000)},
      {"end tags past a table cell", QStringLiteral("<div><table><tr><td></div>word ").repeated(4000)},
      {"formatting closed from outside", QStringLiteral("<b><div></b>word ").repeated(6000)},
      {"formatting opened again", numbered("<p><b class=\"c%1\"></p>word ", 6000)},
      // Attributes: one tag of 300 KB of them, many tags of many, and <html> and <body> tags that add theirs up.
      {"one tag of 300 KB of attributes", QStringLiteral("<p ") + attributes(300 * 1024) + QStringLiteral(">text</p>")},
      {"tags of 500 attributes", (QStringLiteral("<span ") + attributes(4000) + QStringLiteral(">w</span>")).repeated(200)},
      {"body tags adding up attributes", (QStringLiteral("<body ") + attributes(1000) + QStringLiteral(">w")).repeated(900)},
      // A last tag that never ends: the parser reads its attributes before it leaves it out.
      {"an unterminated tag of 300 KB of attributes", QStringLiteral("<p>text</p><span ") + attributes(300 * 1024)},
      // Found by the chat-list line's fuzz target ("*2000020\n<div/\x1d"): one tag of 5 MB that never ends.
      {"a fuzzed unterminated tag", QString::fromLatin1("<div/\x1d").repeated(2000020).left(5 * 1024 * 1024)},
      // End tags as the parser scopes them.
      {"end tags stopped by blocks",
       (QStringLiteral("<span>") + QStringLiteral("<div>").repeated(254) + QStringLiteral("</span>")).repeated(78)},
      {"end tags of body and html", QStringLiteral("<span><div></body></html>word ").repeated(20000)},
      {"end tags of forms", QStringLiteral("<form><div></form>word ").repeated(20000)},
      {"end tags of headings", QStringLiteral("<h1><span><h2></h1>word ").repeated(20000)},
      {"end tags of paragraphs closed before", QStringLiteral("<p><div></p>word ").repeated(20000)},
      {"end tags in a select", QStringLiteral("<div><select></div></select>").repeated(20000)},
      // Text the parser reads as markup once HTML has left SVG, and a script's "<!-->".
      {"CDATA after leaving SVG",
       QStringLiteral("<svg><p><![CDATA[>") + QStringLiteral("<div>").repeated(200000) + QStringLiteral("]]>")},
      {"CDATA past a closed foreign object",
       QStringLiteral("<svg><foreignObject><p><div></div></foreignObject><![CDATA[></p></foreignObject></svg>]]>")
           .repeated(10000)},
      {"a script escaped for no text", QStringLiteral("<script><!--><script></script>") + QStringLiteral("<div>").repeated(40000)},
      {"void tag names in SVG", QStringLiteral("<svg>") + QStringLiteral("<input>").repeated(40000)},
      {"table cells without rows", QStringLiteral("<table><td><span><table><td>").repeated(8000)},
      // Self-closing tags where the parser reads HTML though SVG or MathML seem open:
      // past a tag that leaves them, within an HTML annotation, past an end tag that
      // closes more than the top; and mixes of them.
      {"self-closing tags past a breakout from SVG", QStringLiteral("<svg><p></p>") + QStringLiteral("<x/>").repeated(20000)},
      {"self-closing tags past a font leaving SVG",
       QStringLiteral("<svg><font color=\"1\"></font>") + QStringLiteral("<x/>").repeated(20000)},
      {"self-closing tags past a breakout from MathML",
       QStringLiteral("<math><mrow><b></b>") + QStringLiteral("<x/>").repeated(20000)},
      {"self-closing tags in an HTML annotation",
       QStringLiteral("<math><annotation-xml encoding=\"text/html\">") + QStringLiteral("<x/>").repeated(20000)},
      {"self-closing tags in an XHTML annotation",
       QStringLiteral("<math><annotation-xml encoding=\"application/xhtml+xml\">") + QStringLiteral("<x/>").repeated(20000)},
      {"self-closing tags past an end tag closing SVG",
       QStringLiteral("<svg><g></svg>") + QStringLiteral("<x/>").repeated(20000)},
      {"void tags past a breakout from SVG", QStringLiteral("<svg><p></p>") + QStringLiteral("<x/><input>").repeated(10000)},
      {"end tags around self-closing tags in annotations",
       QStringLiteral("<span><math><annotation-xml encoding=\"text/html\"><x/></annotation-xml></math></span>").repeated(4000)},
      {"breakouts and annotations mixed",
       QStringLiteral("<svg><p></p><x/><math><annotation-xml encoding=\"text/html\"><y/></math><svg><g></svg><z/>")
           .repeated(2000)},
      {"self-closing tags past breakouts in each SVG", QStringLiteral("<svg><p></p><x/></svg>").repeated(8000)},
  } + remadeFormattingBodies();
}

// How deep the parsed tree goes, without recursion.
int treeDepth(const GumboNode* root) {
  int deepest = 0;
  QList<std::pair<const GumboNode*, int>> stack{{root, 1}};
  while (!stack.isEmpty()) {
    const auto [node, depth] = stack.takeLast();
    deepest = std::max(deepest, depth);
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) stack.append({static_cast<const GumboNode*>(children.data[i]), depth + 1});
  }
  return deepest;
}

// What the parser makes of a tree (elements, text and attributes), without recursion.
qsizetype parsedNodes(const GumboNode* root) {
  qsizetype nodes = 0;
  QList<const GumboNode*> stack{root};
  while (!stack.isEmpty()) {
    const GumboNode* node = stack.takeLast();
    ++nodes;
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    nodes += node->v.element.attributes.length;
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) stack.append(static_cast<const GumboNode*>(children.data[i]));
  }
  return nodes;
}

// The formatting elements the parser made again in a tree (not counting the
// copies its adoption agency makes).
qsizetype madeAgain(const GumboNode* root) {
  qsizetype made = 0;
  QList<const GumboNode*> stack{root};
  while (!stack.isEmpty()) {
    const GumboNode* node = stack.takeLast();
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    if ((node->parse_flags & GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT) &&
        !(node->parse_flags & GUMBO_INSERTION_ADOPTION_AGENCY_CLONED)) {
      ++made;
    }
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) stack.append(static_cast<const GumboNode*>(children.data[i]));
  }
  return made;
}

struct Reader {
  const char* name;
  std::function<void(const QString&)> read;
};

QList<Reader> allReaders() {
  return {
      {"body", [](const QString& html) { (void)message_html::parseMessage(html, kReadersBase); }},
      {"preview", [](const QString& html) { (void)message_preview::parse(html); }},
      {"spoken text", [](const QString& html) { (void)message_html::spokenText(html); }},
      {"chat-list row", [](const QString& html) { (void)message_html::parseLine(html); }},
  };
}

}  // namespace

TEST(MessageHtmlReadersTest, HostileBodiesReadAsFastAsPlainOnes) {
#ifdef __SANITIZE_ADDRESS__
  // Instrumentation slows some of the parser's paths far more than others: there the
  // times say nothing, and the bodies are only read, under the checks.
  constexpr bool timed = false;
#else
  constexpr bool timed = true;
#endif
  for (const HostileBody& body : hostileReaderBodies()) {
    const QString plain = plainBody(body.html.toUtf8().size());
    for (const Reader& reader : allReaders()) {
      SCOPED_TRACE(std::string(body.name) + " through the " + reader.name);
      if (!timed) {
        reader.read(body.html);
        continue;
      }
      // Plain and hostile reads take turns, so a busy machine slows both alike, and the
      // fastest of each counts. A blow-up costs a hundred times the plain read or more;
      // twice, and some milliseconds of slack, leave room for the machine. A slow turn
      // is tried again before it counts.
      qint64 plainTime = std::numeric_limits<qint64>::max();
      qint64 hostileTime = std::numeric_limits<qint64>::max();
      auto allowed = [&] { return 2 * plainTime + 10'000'000; };
      for (int turn = 0; turn < 6 && (turn < 2 || hostileTime > allowed()); ++turn) {
        plainTime = std::min(plainTime, nanosOf([&] { reader.read(plain); }));
        hostileTime = std::min(hostileTime, nanosOf([&] { reader.read(body.html); }));
      }
      EXPECT_LE(hostileTime, allowed()) << "hostile " << hostileTime / 1000 << " µs, plain " << plainTime / 1000
                                        << " µs";
    }
  }
}

// What the parser keeps open is never more than the readers allow: the bounded
// input of each hostile body parses into a tree no deeper than the limit (and the
// document's own html and body).
TEST(MessageHtmlReadersTest, TheParserKeepsNoMoreOpenThanTheLimit) {
  for (const HostileBody& body : hostileReaderBodies()) {
    const message_html::BoundedParse parse(body.html);
    ASSERT_NE(parse.root(), nullptr) << body.name;
    EXPECT_LE(treeDepth(parse.root()), message_html::kMaxOpenElements + 3) << body.name;
  }
}

// Formatting made again costs the parse (its elements, text and attributes) no
// more than twice what a plain body of the same size costs.
TEST(MessageHtmlReadersTest, FormattingMadeAgainCostsAboutWhatAPlainBodyCosts) {
  for (const HostileBody& body : remadeFormattingBodies()) {
    const message_html::BoundedParse hostile(body.html);
    const message_html::BoundedParse plain(plainBody(body.html.toUtf8().size()));
    ASSERT_NE(hostile.root(), nullptr) << body.name;
    EXPECT_LE(parsedNodes(hostile.root()), 2 * parsedNodes(plain.root()) + 1000) << body.name;
    EXPECT_TRUE(hostile.cut()) << body.name;
  }
}

// The pre-pass never counts less than the parser makes again: tag soup of misnested
// formatting, blocks, lists, tables, templates, buttons, headings, raw text and SVG
// and MathML, cut where the parser would make more than a small budget, parses into
// no more than that.
TEST(MessageHtmlReadersTest, ThePrePassCountsAllThatTheParserMakesAgain) {
  static const char* const pieces[] = {
      "<p>", "</p>", "<b>", "</b>", "<b class=x>", "<i>", "</i>", "<a href=y>", "</a>", "<nobr>", "</nobr>",
      "<font color=r>", "<em>", "</em>", "<s>", "<u>", "<code>", "<div>", "</div>", "<span>", "</span>", "<x>",
      "</x>", "<table>", "</table>", "<tr>", "<td>", "</td>", "<th>", "<caption>", "<tbody>", "<colgroup>", "<col>",
      "<ul>", "</ul>", "<li>", "</li>", "<dl>", "<dd>", "<dt>", "<h1>", "</h1>", "<h2>", "<button>", "</button>",
      "<option>", "<optgroup>", "<object>", "</object>", "<marquee>", "<template>", "</template>", "<form>",
      "</form>", "<pre>", "<blockquote>", "</blockquote>", "<ruby>", "<rt>", "<head>", "</body>", "<svg>", "</svg>",
      "<math>", "</math>", "<mi>", "<foreignObject>", "<annotation-xml encoding=\"text/html\">", "<title>t</title>",
      "<xmp>z</xmp>", "<plaintext>", "<br>", "</br>", "<img>", "<hr>", "<b/>", "<div/>", "<!-- c -->", "x", " ", "\n",
  };
  std::mt19937 random(7);
  auto piece = [&](const std::vector<int>& pool) { return QByteArray(pieces[pool[random() % pool.size()]]); };
  for (int round = 0; round < 4000; ++round) {
    // A few kinds of piece, at random or a pattern of them repeated.
    std::vector<int> pool(3 + random() % 16);
    for (int& kind : pool) kind = int(random() % std::size(pieces));
    QByteArray html;
    if (round % 2) {
      QByteArray pattern;
      for (int k = 1 + int(random() % 8); k > 0; --k) pattern += piece(pool);
      for (int k = int(random() % 10); k > 0; --k) html += piece(pool);
      html += pattern.repeated(2 + random() % 30);
    } else {
      for (int k = 5 + int(random() % 200); k > 0; --k) html += piece(pool);
    }
    const qsizetype budget = round % 8;
    const message_html::BoundedParse parse(
        message_html::boundedBytes(html, nullptr, message_html::kMaxHtmlBytes, message_html::kMaxTags, budget));
    ASSERT_NE(parse.root(), nullptr);
    ASSERT_LE(madeAgain(parse.root()), budget) << html.constData();
  }
}

// Ordinary bodies with SVG and MathML in them, many times over, pass the pre-pass
// whole: what it counts for foreign content it cannot follow costs them nothing.
TEST(MessageHtmlReadersTest, OrdinaryForeignContentPassesWhole) {
  const QString formula = QStringLiteral(
      "<p><span class=\"katex\"><span class=\"katex-mathml\"><math xmlns=\"http://www.w3.org/1998/Math/MathML\">"
      "<semantics><mrow><msqrt><mi>x</mi></msqrt><mo>+</mo><msup><mi>y</mi><mn>2</mn></msup></mrow>"
      "<annotation encoding=\"application/x-tex\">\\sqrt{x}+y^2</annotation></semantics></math></span>"
      "<span class=\"katex-html\" aria-hidden=\"true\"><span class=\"sqrt\"><span class=\"hide-tail\">"
      "<svg width=\"400em\" height=\"1.08em\" viewBox=\"0 0 400000 1080\"><path d=\"M95,702 c-2.7,0\"/></svg>"
      "</span></span><span class=\"mord\">y</span></span></span> and words.</p>\n");
  const struct {
    const char* name;
    QString html;
  } cases[] = {
      {"formulas with square roots", formula.repeated(500)},
      {"pictures of many paths",
       (QStringLiteral("<p>words</p><svg><g>") + QStringLiteral("<path d=\"M0 0\"/><circle r=\"1\"/>").repeated(300) +
        QStringLiteral("</g></svg>"))
           .repeated(20)},
      // SVG's own title and style hold markup, not raw text.
      {"pictures with a title and a style",
       QStringLiteral("<p>words</p><svg viewBox=\"0 0 10 10\"><title>A chart</title><style>.a { fill: red }</style>"
                      "<path class=\"a\" d=\"M0 0\"/></svg>")
           .repeated(400)},
  };
  for (const auto& c : cases) {
    bool cut = true;
    EXPECT_EQ(message_html::boundedInput(c.html, &cut), c.html.toUtf8()) << c.name;
    EXPECT_FALSE(cut) << c.name;
  }
}

// Input past the readers' limits is cut, and the body says so rather than showing
// an empty bubble.
TEST(MessageHtmlReadersTest, ACutBodyEndsWithAnEllipsis) {
  const QString unread = QStringLiteral("<div>").repeated(30000) + QStringLiteral("the end");
  const message_html::Message message = message_html::parseMessage(unread, kReadersBase);
  EXPECT_TRUE(message.cut);
  ASSERT_FALSE(message.blocks.isEmpty());
  EXPECT_EQ(message.blocks.last().text, QStringLiteral("…"));
  EXPECT_TRUE(message_html::spokenText(unread).endsWith(QStringLiteral("…")));
  // The chat list's line: the first words, then "…".
  auto line = [](const QString& html) {
    QString text;
    for (const auto& run : message_preview::parse(html)) text += run.text;
    return text;
  };
  EXPECT_EQ(line(unread), QStringLiteral("…"));
  EXPECT_EQ(line(QStringLiteral("<p>First words</p>") + unread), QStringLiteral("First words …"));
  EXPECT_EQ(line(QStringLiteral("<p>First words</p><p>more</p>")), QStringLiteral("First words"));

  const message_html::Message whole = message_html::parseMessage(QStringLiteral("<p>all of it</p>"), kReadersBase);
  EXPECT_FALSE(whole.cut);
  EXPECT_EQ(whole.blocks.size(), 1);
}

// One read per content serves the body and its spoken text; one lighter read, without
// blocks, serves a chat-list row's line and its spoken name.
TEST(MessageHtmlReadersTest, TheReadersShareOneRead) {
  const QString html = QStringLiteral("<p>Shared <img alt=\":x:\" class=\"emoji\" src=\"/e.png\"> read %1</p>")
                           .arg(QDateTime::currentMSecsSinceEpoch());
  const QString base = AppConstants::baseUrl.trimmed();
  const QLocale locale = LocaleSettings::instance().qtLocale();
  EXPECT_EQ(message_html::findCachedMessage(0, html, base, locale), nullptr);
  const QString spoken = message_html::cachedSpokenText(7, html);
  const auto kept = message_html::findCachedMessage(0, html, base, locale);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(message_html::cachedSpokenText(7, html), spoken);
  EXPECT_EQ(message_html::findCachedMessage(0, html, base, locale), kept) << "no second read";
  EXPECT_EQ(spoken, message_html::spokenText(html));

  // The row's line and spoken name: one read of their own, the same words.
  EXPECT_EQ(message_html::findCachedLine(html, locale), nullptr);
  const auto runs = message_preview::cachedRuns(html);
  const auto line = message_html::findCachedLine(html, locale);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(runs, line->preview);
  EXPECT_EQ(runs, message_preview::parse(html));
  EXPECT_EQ(line->spoken, kept->spoken);
  MessagePreviewSupport support;
  EXPECT_TRUE(support.spokenRow(QStringLiteral("Chat"), QString(), message_preview::spokenLine(html), 0, false).contains(spoken));
  EXPECT_EQ(message_html::findCachedLine(html, locale), line) << "no second read";
}

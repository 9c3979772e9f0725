// Reading message HTML into blocks, the image and link rules, the plain text that
// stands in for a read, and robustness on malformed and hostile input.

#include "core/widgets/message/html/message_html_blocks.h"
#include "core/widgets/message/html/message_html_readers.h"
#include "core/widgets/message/html/message_spoken_text.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include "support/test_paths.h"

#include <algorithm>
#include <functional>
#include <limits>

using namespace message_html;

namespace {

const QString kBase = QStringLiteral("https://chat.example.com");

// A compact picture of blocks: "kind[attrs]:text" per block, children in braces.
QString describe(const Blocks& blocks) {
  // Indexed by the numeric value of b.kind, so the twelve names must stay in the order of the
  // BlockKind enumerators. A kind added to the enum needs a name at the same position, or later
  // kinds print under the wrong name or read past the end.
  static const char* const kinds[] = {"p", "h", "li", "code", "quote", "hr", "spoilerHeader", "spoiler",
                                      "table", "image", "video", "file"};
  QStringList parts;
  for (const Block& b : blocks) {
    QString s = QString::fromLatin1(kinds[int(b.kind)]);
    switch (b.kind) {
      case BlockKind::heading:
        // The level follows the name directly: a second-level heading "Title" prints as
        // "h2:Title".
        s += QString::number(b.level) + QLatin1Char(':') + b.text;
        break;
      case BlockKind::listItem:
        // Level and marker are printed without a gap, so "li03.:three" means level 0 with marker
        // "3.", and "li1•:inner" is a bullet one level in.
        s += QStringLiteral("%1%2:").arg(b.level).arg(b.marker) + b.text;
        break;
      case BlockKind::quote:
      case BlockKind::spoiler:
        // Recurses into the children with the same notation, which shows nesting as nested braces:
        // a quote inside a quote prints as "quote{p:a ; quote{p:b}}". The text of the quote or
        // spoiler block itself is not printed.
        s += QLatin1Char('{') + describe(b.children) + QLatin1Char('}');
        break;
      case BlockKind::table: {
        QStringList rows;
        // An index is used because rows and headerRows are parallel lists: headerRows[r] says
        // whether rows[r] is a header row, so both need the same length.
        for (qsizetype r = 0; r < b.rows.size(); ++r) {
          QStringList cells;
          for (const auto& cell : b.rows[r]) cells.append(cell.text);
          // Joining with a bar makes empty padding cells visible. A one-cell row "x" in a table
          // three columns wide prints as "x||", which is how the cases check that short rows are
          // filled up to the widest one.
          rows.append((b.headerRows[r] ? QStringLiteral("H:") : QString()) + cells.join(QLatin1Char('|')));
        }
        s += QLatin1Char('[') + rows.join(QStringLiteral(" / ")) + QLatin1Char(']');
        break;
      }
      case BlockKind::image:
        // An outside picture prints its address and the link it opens, an uploaded one its size
        // and its original. A wrong classification therefore shows up as a different shape of
        // string, not just as a different address.
        if (b.anonymous) {
          // The three values go into a single arg() call, which fills the places in one pass.
          // Outside addresses may hold sequences such as "%2", which chained calls would take for
          // a further place to fill.
          s += QStringLiteral("(anonymous %1%2 -> %3)").arg(b.marker.isEmpty() ? QString() : b.marker + " ", b.url, b.link);
        } else {
          // The address comes first, then width and height, then the full-size address after "of"
          // when the block has one.
          s += QStringLiteral("(%1 %2x%3%4)")
                   .arg(b.url)
                   .arg(b.width)
                   .arg(b.height)
                   .arg(b.original.isEmpty() ? QString() : QStringLiteral(" of ") + b.original);
        }
        break;
      case BlockKind::video:
      case BlockKind::file:
        // The address is printed as the block holds it. For uploads in the cases that is the path
        // from the HTML, without kBase in front; the quotes around the label keep an empty label
        // visible.
        s += QStringLiteral("(%1 \"%2\")").arg(b.url, b.label);
        break;
      case BlockKind::divider:
        break;
      default:
        // Paragraphs, code blocks and spoiler headers end up here: name, colon, text. The text is
        // the block's own markup, still escaped for the paragraphs, so "&lt;" in an expected value
        // stands for a literal "<".
        s += QLatin1Char(':') + b.text;
    }
    parts.append(s);
  }
  // No blocks at all give an empty string, which is how the cases express that an element is left
  // out.
  return parts.join(QStringLiteral(" ; "));
}

// Checks whole block lists at once, so an additional, missing or reordered block fails a case just
// as wrong text does. One paragraph can give several blocks: a paragraph with two upload links in
// running text is split into text, file, text, video, text, with the blanks at the cuts trimmed.
TEST(MessageHtmlBlocksTest, BuildsTheBlocks) {
  // Sizes in the expected values can be traced by hand. An original of 1920x1080 must fit a
  // thumbnail format of 840x560: the width factor is 840/1920 = 0.4375, the height becomes 472.5
  // and is expected as 472. An original of 360x240 is already smaller and keeps its size, although
  // its thumbnail address also says 840x560.
  const struct {
    const char* html;
    QString expected;
  } cases[] = {
      {"<p>Hello <b>bold</b> <i>it</i> <del>gone</del> <code>x&lt;y</code></p>",
       "p:Hello <b>bold</b> <i>it</i> <s>gone</s> <code>x&lt;y</code>"},
      {"<p>a<br>b</p><p>c</p>", "p:a<br>b ; p:c"},
      {"<h2>Title</h2><hr><pre><code>int main() {\n  return 0;\n}\n</code></pre>",
       "h2:Title ; hr ; code:int main() {\n  return 0;\n}"},
      {"<ul><li>one</li><li>two<ul><li>inner</li></ul></li></ul><ol start=\"3\"><li><p>three</p></li></ol>",
       "li0•:one ; li0•:two ; li1•:inner ; li03.:three"},
      {"<blockquote><p>quoted <a href=\"https://x.org/a?b=1&amp;c=2\">link</a></p></blockquote>",
       "quote{p:quoted <a href=\"https://x.org/a?b=1&amp;c=2\">link</a>}"},
      // Links with unsafe schemes lose their target.
      {"<p><a href=\"javascript:alert(1)\">js</a> <a href=\"data:text/html,x\">d</a> <a href=\"mailto:a@b.c\">m</a></p>",
       "p:js d <a href=\"mailto:a@b.c\">m</a>"},
      // Rule 2: an uploaded image inside its titled link, drawn from the server's
      // thumbnail; the size from the thumbnail's format.
      {"<div class=\"message_inline_image\"><a href=\"/user_uploads/2/ab/c/photo.jpg\" title=\"photo.jpg\">"
       "<img data-original-content-type=\"image/jpeg\" src=\"/user_uploads/thumbnail/2/ab/c/photo.jpg/840x560.webp\">"
       "</a></div>",
       "image(https://chat.example.com/user_uploads/thumbnail/2/ab/c/photo.jpg/840x560.webp 840x560 of "
       "https://chat.example.com/user_uploads/2/ab/c/photo.jpg)"},
      // The thumbnail format of server 9, with and without the type: the thumbnail drawn,
      // the original's size (no larger than the thumbnail's format) as the hint.
      {"<div class=\"message_inline_image\"><a href=\"/user_uploads/2/ab/c/anim.gif\" title=\"anim.gif\">"
       "<img data-original-dimensions=\"360x240\" src=\"/user_uploads/thumbnail/2/ab/c/anim.gif/840x560.webp\">"
       "</a></div>",
       "image(https://chat.example.com/user_uploads/thumbnail/2/ab/c/anim.gif/840x560.webp 360x240 of "
       "https://chat.example.com/user_uploads/2/ab/c/anim.gif)"},
      {"<div class=\"message_inline_image\"><a href=\"https://chat.example.com/user_uploads/2/ab/c/big.png\" title=\"big.png\">"
       "<img data-original-content-type=\"image/png\" data-original-dimensions=\"1920x1080\" "
       "src=\"https://chat.example.com/user_uploads/thumbnail/2/ab/c/big.png/840x560.webp\"></a></div>",
       "image(https://chat.example.com/user_uploads/thumbnail/2/ab/c/big.png/840x560.webp 840x472 of "
       "https://chat.example.com/user_uploads/2/ab/c/big.png)"},
      // A thumbnail path of another host or port is no upload: an outside picture.
      {"<div class=\"message_inline_image\"><a href=\"https://chat.example.com:8443/user_uploads/a.png\">"
       "<img src=\"https://chat.example.com:8443/user_uploads/thumbnail/a.png/840x560.webp\"></a></div>",
       "image(anonymous https://chat.example.com:8443/user_uploads/thumbnail/a.png/840x560.webp -> "
       "https://chat.example.com:8443/user_uploads/a.png)"},
      // A video or file link to "/user_uploads/" of another host or port is an ordinary link.
      {"<p><a href=\"http://192.168.1.1/user_uploads/a.mp4\">x</a> "
       "<a href=\"https://chat.example.com:8443/user_uploads/b.mp4\">y</a></p>",
       "p:<a href=\"http://192.168.1.1/user_uploads/a.mp4\">x</a> "
       "<a href=\"https://chat.example.com:8443/user_uploads/b.mp4\">y</a>"},
      // An image whose link is missing is left out.
      {"<p><img data-original-content-type=\"image/png\" src=\"/x.png\"></p>", ""},
      // Rule 3: untitled upload links, videos by lower-cased extension.
      {"<p>See <a href=\"/user_uploads/2/ab/c/Report.PDF\">the report</a> and "
       "<a href=\"/user_uploads/2/ab/c/clip.MP4\">clip.MP4</a>.</p>",
       "p:See ; file(/user_uploads/2/ab/c/Report.PDF \"the report\") ; p:and ; "
       "video(/user_uploads/2/ab/c/clip.MP4 \"clip.MP4\") ; p:."},
      {"<p>x <a href=\"/other/page\"></a></p>", "p:x"},
      {"<p><a href=\"/user_uploads/2/ab/c/empty.zip\"></a></p>", "file(/user_uploads/2/ab/c/empty.zip \"\")"},
      // Rules 4 and 5: emoji and mentions inline.
      {"<p>Hi <span class=\"emoji emoji-1f600\" title=\"grinning face\">:grinning_face:</span> "
       "<span class=\"user-mention\" data-user-id=\"12\">@King Hamlet</span> "
       "<span class=\"user-mention channel-wildcard-mention\" data-user-id=\"*\">@all</span> "
       "<span class=\"emoji\" title=\"x\">:custom:</span></p>",
       QString::fromUtf8("p:Hi 😀 <a href=\"mention:12\" style=\"text-decoration:none; font-weight:600; "
                         "white-space:pre\">&#8197;@King Hamlet&#8197;&#8198;&#8203;</a> "
                         "<a href=\"mention:\" style=\"text-decoration:none; font-weight:600; "
                         "white-space:pre\">&#8197;@all&#8197;&#8198;&#8203;</a> :custom:")},
      // The blank after an inline element stays.
      {"<p>Ask <span class=\"user-mention\" data-user-id=\"12\">@K</span> or <b>x</b> y</p>",
       "p:Ask <a href=\"mention:12\" style=\"text-decoration:none; font-weight:600; white-space:pre\">"
       "&#8197;@K&#8197;&#8198;&#8203;</a> or <b>x</b> y"},
      // Rules 6 and 7: spoilers.
      {"<div class=\"spoiler-block\"><div class=\"spoiler-header\">\n<p>Early\nsketch</p>\n</div>"
       "<div class=\"spoiler-content\" aria-hidden=\"true\">\n<p>hidden <b>text</b></p>\n</div></div>",
       "spoilerHeader:Early sketch ; spoiler{p:hidden <b>text</b>}"},
      // Rule 1: tables with uneven rows; thead rows are header rows.
      {"<table><thead><tr><th>A</th><th>B</th></tr></thead><tbody><tr><td>1</td><td>2</td><td>3</td></tr>"
       "<tr><td><b>x</b></td></tr><tr></tr></tbody></table>",
       "table[H:A|B| / 1|2|3 / <b>x</b>||]"},
      {"<table><tr></tr></table>", ""},
      // Quotes by class, and a quote written as a code block.
      {"<pre><code class=\"language-quote\">said\nthis</code></pre>", "quote{p:said<br>this}"},
      // Math keeps its TeX source; time shows a local time; scripts and styles vanish.
      {"<p><span class=\"katex\"><span class=\"katex-mathml\"><math><semantics><mrow></mrow>"
       "<annotation encoding=\"application/x-tex\">x^2</annotation></semantics></math></span>"
       "<span class=\"katex-html\">x2</span></span></p><script>alert(1)</script><style>p{}</style>",
       "p:<code>x^2</code>"},
      // Unknown elements show their text, re-escaped.
      {"<p><blink>&lt;b&gt;not bold&lt;/b&gt;</blink> <custom-tag onclick=\"x()\">text</custom-tag></p>",
       "p:&lt;b&gt;not bold&lt;/b&gt; text"},
  };
  for (const auto& c : cases) {
    // Decoding as UTF-8 matters for the sources that hold characters beyond ASCII. The HTML is
    // attached to the failure message because the cases in this table have no names.
    EXPECT_EQ(describe(buildBlocks(QString::fromUtf8(c.html), kBase)), c.expected) << c.html;
  }
  // Kept out of the table because the shown time depends on the machine's time zone and language,
  // so no fixed string can be expected.
  const Blocks timed = buildBlocks("<p>At <time datetime=\"2024-03-01T10:00:00Z\">x</time></p>", kBase);
  // Stops the test here when the count is wrong, since the lines below index timed[0].
  ASSERT_EQ(timed.size(), 1);
  EXPECT_TRUE(timed[0].text.startsWith("At <code>")) << timed[0].text.toStdString();
  // The word appears only in the tag and its attribute, so finding it would mean that markup of
  // the source leaked into the text.
  EXPECT_FALSE(timed[0].text.contains("time"));
}

// Covers input whose structure is broken or extremely deep. For most of it the only demand is that
// reading returns; the two deep shapes checked afterwards must also keep their innermost text.
TEST(MessageHtmlBlocksTest, SurvivesMalformedAndDeepInput) {
  // Mixes three kinds of trouble: tags or attributes that stop midway, numbers out of range such
  // as an emoji code one past the last code point or a user id too large for 64 bits, and elements
  // opened thousands of times without an end tag.
  const QList<QByteArray> inputs = {
      "", "<", "<<<>>>", "<p", "</p></div></table>", "<table><td>cell", "<a href=\"/user_uploads/",
      "<span class=\"emoji emoji-zz\">", "<span class=\"emoji emoji-110000\">", "<ul><li><ol><li>",
      "<p>\xff\xfe\x00 bad utf8</p>", "<pre><code class=\"quote\">", QByteArray(1000, '<'),
      "<table>" + QByteArray("<tr><td><table>").repeated(200), QByteArray("<blockquote>").repeated(5000) + "deep",
      QByteArray("<div>").repeated(20000) + "bottom", QByteArray("<ul><li>").repeated(3000) + "item",
      QByteArray("<span class=\"user-mention\" data-user-id=\"99999999999999999999\">@x</span>"),
  };
  for (const QByteArray& input : inputs) {
    // There is nothing to compare with here. A crash, a failed assertion inside the reader or a
    // stack overflow is what would fail the test.
    const Blocks blocks = buildBlocks(QString::fromUtf8(input), kBase);
    (void)blocks;
  }
  // 20000 open elements are far more than one stack frame per level could be relied on to hold.
  // Finding "bottom" shows that the depth is dealt with by keeping the words, not by dropping what
  // lies too deep.
  const Blocks deep = buildBlocks(QString::fromUtf8(QByteArray("<div>").repeated(20000) + "bottom"), kBase);
  EXPECT_TRUE(describe(deep).contains("bottom"));
  // Quotes need a check of their own because, unlike a plain div, each of them can become a block
  // with children. The words at the bottom must still be reachable through describe(), which
  // itself recurses into those children.
  const Blocks quotes = buildBlocks(QString::fromUtf8(QByteArray("<blockquote>").repeated(5000) + "deep"), kBase);
  EXPECT_TRUE(describe(quotes).contains("deep"));
  // Random bytes and random tag soup.
  auto* random = QRandomGenerator::global();
  // Opening and closing tags, half references, lone quotes and angle brackets are mixed so that
  // random order yields unclosed elements, end tags without a start and attributes that swallow
  // what follows. Spoiler and emoji classes are included to reach the special readers as well.
  const char* const pieces[] = {"<p>", "</p>", "<a href=\"/user_uploads/x.mp4\">", "</a>", "<table>", "<tr>",
                                "<td>", "<ul>", "<li>", "<pre>", "<code>", "<blockquote>", "&amp;", "&#0;",
                                "<img data-x=\"image/png\">", "<span class=\"emoji emoji-1f600\">", "text", " ",
                                "<span class=\"spoiler-content\">", "<h1>", "<br>", "\"", "'", ">", "<"};
  for (int round = 0; round < 200; ++round) {
    QByteArray soup;
    // bounded() excludes its upper limit, so the index stays within the array, and adding a piece
    // needs no change here.
    for (int i = 0; i < 200; ++i) soup += pieces[random->bounded(int(std::size(pieces)))];
    buildBlocks(QString::fromUtf8(soup), kBase);
    // The bytes may start out uninitialized because the loop below writes each one before the
    // array is read.
    QByteArray noise(512, Qt::Uninitialized);
    for (char& b : noise) b = char(random->bounded(256));
    // Latin-1 gives every byte a character of its own. Decoding as UTF-8 would turn most random
    // bytes into the same replacement character and leave little variety to test.
    buildBlocks(QString::fromLatin1(noise), kBase);
  }
}

// Checks which picture addresses are accepted and how they are completed. A path is taken only
// below user_uploads, with or without the leading slash, and needs a base; a full http or https
// address passes unchanged, and the other schemes tried, addresses starting with "//" and broken
// hosts give no address.
TEST(MessageHtmlBlocksTest, ImageAddresses) {
  // Link and result are optional so that "no address" differs from an empty one. A reader that
  // returned an empty string for a refused link would fail these cases.
  const struct {
    std::optional<QString> link;
    QString base;
    std::optional<QString> url;
  } cases[] = {
      {std::nullopt, kBase, std::nullopt},
      {"  ", kBase, std::nullopt},
      {"/user_uploads/2/a/b.png", kBase, kBase + "/user_uploads/2/a/b.png"},
      {"/user_uploads/2/a/b.png", "", std::nullopt},
      {"user_uploads/2/a/b.png", kBase, kBase + "/user_uploads/2/a/b.png"},
      {"/other/b.png", kBase, std::nullopt},
      {"images/b.png", kBase, std::nullopt},
      {"https://cdn.example.org/b.png", kBase, "https://cdn.example.org/b.png"},
      {"//cdn.example.org/b.png", kBase, std::nullopt},
      {"ftp://cdn.example.org/b.png", kBase, std::nullopt},
      {"javascript:alert(1)", kBase, std::nullopt},
      {"http://[::1", kBase, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(buildImageUrl(c.link, c.base), c.url) << c.link.value_or("<none>").toStdString();
  }
  // The colour channels are whole numbers from 0 to 255 and the alpha keeps three decimals. In the
  // second colour, 0.5 of 255 is 127.5 and comes out as 128, and 0.25 is 63.75 and comes out as
  // 64.
  EXPECT_EQ(toCssRgba(QColor::fromRgbF(1, 0, 0, 0.72f)), "rgba(255, 0, 0, 0.720)");
  EXPECT_EQ(toCssRgba(QColor::fromRgbF(0.5f, 0.25f, 1, 0.88f)), "rgba(128, 64, 255, 0.880)");
}

// Checks what a tap on a link leads to and which links of a message are offered for a preview.
// Both depend on telling the own server from others, so both parts include uploads of a foreign
// host next to own ones.
TEST(MessageHtmlBlocksTest, LinkTapsAndPreviewLinks) {
  // A download target is the bare path: surrounding blanks and the own origin are removed, also
  // when the link spells out the default port 443. The same path on port 8443 or on another host
  // is launched with its full address instead. A fragment is appended to the base, and a mention
  // without an id, like a refused scheme, gives no action and an empty target.
  const struct {
    QString link;
    LinkTap::Action action;
    QString target;
  } taps[] = {
      {"", LinkTap::Action::none, ""},
      {" /user_uploads/2/a/b.pdf ", LinkTap::Action::download, "/user_uploads/2/a/b.pdf"},
      {kBase + "/user_uploads/2/a/b.pdf", LinkTap::Action::download, "/user_uploads/2/a/b.pdf"},
      {"https://chat.example.com:443/user_uploads/2/a/b.pdf", LinkTap::Action::download, "/user_uploads/2/a/b.pdf"},
      {"https://other.example.com/user_uploads/2/a/b.pdf", LinkTap::Action::launch,
       "https://other.example.com/user_uploads/2/a/b.pdf"},
      {"https://chat.example.com:8443/user_uploads/2/a/b.pdf", LinkTap::Action::launch,
       "https://chat.example.com:8443/user_uploads/2/a/b.pdf"},
      {"https://x.org/page", LinkTap::Action::launch, "https://x.org/page"},
      {"mailto:a@b.c", LinkTap::Action::launch, "mailto:a@b.c"},
      {"ftp://x.org/file", LinkTap::Action::none, ""},
      {"javascript:alert(1)", LinkTap::Action::none, ""},
      {"#narrow/stream/1", LinkTap::Action::launch, kBase + "#narrow/stream/1"},
      {"mention:12", LinkTap::Action::mention, "12"},
      {"mention:", LinkTap::Action::none, ""},
  };
  for (const auto& c : taps) {
    const LinkTap tap = routeLinkTap(c.link, kBase);
    // The scoped enum is cast so that a failure prints the two values as plain numbers.
    EXPECT_EQ(int(tap.action), int(c.action)) << c.link.toStdString();
    EXPECT_EQ(tap.target, c.target) << c.link.toStdString();
  }

  const QString html =
      "<p><a href=\"https://a.org/1\">1</a> <a href=\"https://a.org/1\">again</a> "
      "<a href=\"/user_uploads/2/x.png\">own</a> <a href=\"https://chat.example.com/user_uploads/2/y.png\">own abs</a> "
      "<a href=\"#narrow/stream/1\">in-app</a> <a href=\"https://other.org/user_uploads/z.png\">foreign upload</a> "
      "<a href=\"mailto:a@b.c\">mail</a> <a href=\"https://b.org/2\">2</a></p>";
  EXPECT_EQ(extractPreviewLinks(html, kBase), (QStringList{"https://a.org/1", "https://other.org/user_uploads/z.png"}));
  EXPECT_EQ(extractPreviewLinks("<p>no links</p>", kBase), QStringList{});
  // A spoiler's hidden content gets no card; its header is shown and may.
  const QString spoiler =
      "<div class=\"spoiler-block\"><div class=\"spoiler-header\"><p><a href=\"https://h.org/\">h</a></p></div>"
      "<div class=\"spoiler-content\" aria-hidden=\"true\"><p><a href=\"https://hidden.org/x\">x</a></p></div></div>"
      "<p><a href=\"https://after.org/\">after</a></p>";
  // The link after the spoiler is part of the check: skipping the hidden content must end with
  // that element and not run on through the rest of the message.
  EXPECT_EQ(extractPreviewLinks(spoiler, kBase), (QStringList{"https://h.org/", "https://after.org/"}));
}

// A code is a list of hexadecimal code points joined by hyphens. One bad part spoils the whole
// code, and the result is then a single replacement character, not the parts that could be read.
TEST(MessageHtmlBlocksTest, EmojiCodes) {
  EXPECT_EQ(emojiFromCode("1f600"), QString::fromUtf8("😀"));
  // Tests two things together: blanks around the code are ignored, and five code points, two of
  // them zero-width joiners, are put together into one family emoji in the given order.
  EXPECT_EQ(emojiFromCode(" 1f468-200d-1f469-200d-1f467 "), QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467"));
  // The limits are covered on purpose: 110000 is one past the last code point 10FFFF, and d800 is
  // a surrogate, which is no character by itself. A trailing or doubled hyphen leaves an empty
  // part, and the plus sign checks that only hexadecimal digits are accepted, not whatever a
  // number parser might take.
  for (const char* bad : {"zz", "", "1f600-", "110000", "d800", "1f600--1f601", "+1f6"}) {
    EXPECT_EQ(emojiFromCode(bad), QString(QChar(0xFFFD))) << bad;
  }
}

// Every message of the demo organization reads into blocks with text.
TEST(MessageHtmlBlocksTest, DemoMessages) {
  // Uses the data file whose path the test support supplies, so the result depends on the file
  // being present and holding a "messages" array.
  QFile fixture(testing_support::devserverFixture());
  ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
  const QJsonArray messages = QJsonDocument::fromJson(fixture.readAll())["messages"].toArray();
  // Without this lower bound a renamed key or an unreadable document would give an empty array,
  // and the loop below would pass without checking a single message.
  ASSERT_GT(messages.size(), 50);
  for (const QJsonValue& message : messages) {
    const QString content = message["content"].toString();
    const Blocks blocks = buildBlocks(content, kBase);
    EXPECT_FALSE(blocks.isEmpty()) << content.toStdString();
  }
}

}  // namespace

namespace {

// Bodies any member can send that are costly to lay out.
struct Hostile {
  // Names the body in failure output, since printing the HTML itself could mean megabytes.
  const char* name;
  QString html;
};

// Builds a table with one header row above the given number of body rows, so table(40, 40) has 41
// rows and 1640 cells. Each body cell is named after its place, "r0c39" for the last cell of the
// first body row, which lets a test see exactly which cells survive a cut.
QString table(int rows, int columns) {
  QString html = QStringLiteral("<table><thead><tr>");
  for (int c = 0; c < columns; ++c) html += QStringLiteral("<th>h%1</th>").arg(c);
  html += QStringLiteral("</tr></thead><tbody>");
  for (int r = 0; r < rows; ++r) {
    html += QStringLiteral("<tr>");
    for (int c = 0; c < columns; ++c) html += QStringLiteral("<td>r%1c%2</td>").arg(r).arg(c);
    html += QStringLiteral("</tr>");
  }
  return html + QStringLiteral("</tbody></table>");
}

QList<Hostile> hostileBodies() {
  // One round is 27 characters, so 40 of them make 1080. With its tags and line break a paragraph
  // comes to 1088, which the divisor 1090 approximates: about 4800 paragraphs for 5 MB. The long
  // single paragraph repeats the same words about 970 times.
  const QString words = QStringLiteral("lorem ipsum dolor sit amet ").repeated(40);
  return {
      {"table 40x40", table(40, 40)},
      {"table 25x25", table(25, 25)},
      {"table 1x400", table(1, 400)},
      {"list of 2500 items", QStringLiteral("<ul>") + QStringLiteral("<li>item</li>").repeated(2500) +
                                 QStringLiteral("</ul>")},
      {"lists 60 deep", QStringLiteral("<ul><li>x").repeated(60)},
      {"quotes 60 deep", QStringLiteral("<blockquote><p>q</p>").repeated(60)},
      {"5 MB of paragraphs", (QStringLiteral("<p>") + words + QStringLiteral("</p>\n")).repeated(5 * 1024 * 1024 / 1090)},
      {"one 1 MB paragraph", QStringLiteral("<p><b>") + words.repeated(1024 * 1024 / words.size()) +
                                 QStringLiteral("</b></p>")},
      {"1 MB code block", QStringLiteral("<pre><code>") + QStringLiteral("int x = 0;\n").repeated(100000) +
                              QStringLiteral("</code></pre>")},
      {"40000 nested spans", QStringLiteral("<span>x").repeated(40000)},
      {"quote of a 40x40 table", QStringLiteral("<blockquote>") + table(40, 40) + QStringLiteral("</blockquote>")},
  };
}

// Views a block makes: itself, its cells, its children.
int views(const Blocks& blocks) {
  int count = 0;
  for (const Block& b : blocks) {
    // One for the block itself plus everything below it, so a quote around a table counts the
    // quote, the table and each cell.
    count += 1 + views(b.children);
    // Each cell counts as a view: the 40x40 table comes to 1 + 1640 = 1641, although it is a
    // single block.
    for (const auto& cells : b.rows) count += int(cells.size());
  }
  return count;
}

// Collects the words in reading order: a block's text, then its cells, then its children. Two
// block lists that are cut or nested differently give the same string as long as no text is lost,
// doubled or moved, which is what the comparisons below rely on. Labels and addresses are not
// included.
QString plain(const Blocks& blocks) {
  QString out;
  for (const Block& b : blocks) {
    out += b.text;
    for (const auto& cells : b.rows)
      for (const auto& cell : cells) out += cell.text;
    out += plain(b.children);
  }
  return out;
}

}  // namespace

// A message builds at most a budget of views at first; each "Show more" adds one
// more budget, and enough of them show everything that was read.
TEST(MessageHtmlBlocksTest, HostileBodiesBuildWithinTheBudget) {
  for (const Hostile& body : hostileBodies()) {
    SCOPED_TRACE(body.name);
    const Blocks all = buildBlocks(body.html, kBase);
    // The checks below read first[0], so a body that read as nothing has to stop the test here and
    // at the next assertion.
    ASSERT_FALSE(all.isEmpty());
    bool truncated = false;
    // limitBlocks returns the blocks that fit and reports through the flag whether something was
    // left out. The complete list stays untouched and is used again for the larger budgets.
    const Blocks first = limitBlocks(all, kBlockBudget, &truncated);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_LE(views(first), kBlockBudget + 2);
    int cost = 0;
    for (const Block& b : first) cost += blockCost(b);
    // The first block may exceed the budget by itself, as something has to be shown, so its own
    // cost is granted on top.
    EXPECT_LE(cost, kBlockBudget + blockCost(first[0]));
    for (const Block& b : first) {
      // Code blocks are exempt from this length limit. For the other kinds it means that a
      // paragraph of a megabyte must have been divided before it gets here.
      if (b.kind != BlockKind::code) {
        EXPECT_LE(b.text.size(), 20000) << "a single text view stays small";
      }
    }
    // Nothing was left out, so this body has no further steps to check.
    if (!truncated) continue;
    // More budget shows more, and in the end all of it.
    int budget = kBlockBudget;
    Blocks shown = first;
    // The flag set by each call ends the loop. The cap on the steps only serves to turn a budget
    // that makes no progress into a failure below, where it would otherwise loop forever.
    for (int step = 0; truncated && step < 10000; ++step) {
      budget += kBlockBudget;
      // Each step limits the complete list anew with a larger budget; it does not continue from
      // the blocks already shown. A table cut in one step can therefore reappear with more rows in
      // the next.
      const Blocks next = limitBlocks(all, budget, &truncated);
      // Equal counts are accepted, because a further budget may lengthen what is shown without
      // adding a view.
      EXPECT_GE(views(next), views(shown));
      shown = next;
    }
    EXPECT_FALSE(truncated);
    // Compares text, not blocks, so the final state may be divided differently from the list it
    // came from as long as the words agree.
    EXPECT_EQ(plain(shown), plain(all));
  }
  // A table cut short keeps its first rows and says so.
  bool truncated = false;
  const Blocks cut = limitBlocks(buildBlocks(table(40, 40), kBase), kBlockBudget, &truncated);
  // A single block shows that the table was shortened in place and not split into several tables.
  ASSERT_EQ(cut.size(), 1);
  EXPECT_TRUE(truncated);
  EXPECT_TRUE(cut[0].more);
  // value() gives false on an empty list where an index would be out of range, so a missing header
  // row fails the expectation without a crash.
  EXPECT_TRUE(cut[0].headerRows.value(0));
  EXPECT_GE(cut[0].rows.size(), 3);
  // The uncut table has 41 rows, the header and 40 of the body, so fewer than that proves that
  // rows were dropped.
  EXPECT_LT(cut[0].rows.size(), 41);
  // Row 0 is the header, which makes rows[1] the first body row. Its last column is still there,
  // so the cut removes whole rows and leaves the columns alone.
  EXPECT_EQ(cut[0].rows[1][39].text, QStringLiteral("r0c39"));
}

// Column widths lie between the longest word and the longest line of each column,
// and fill the space given like a browser's automatic table layout.
TEST(MessageHtmlBlocksTest, TableColumnWidths) {
  const Blocks blocks = buildBlocks(
      "<table><thead><tr><th>Name</th><th>Notes</th></tr></thead><tbody>"
      "<tr><td>a</td><td>one two three four five six</td></tr>"
      "<tr><td><code>abcdefgh</code></td><td>x<br>longest_single_word</td></tr></tbody></table>",
      kBase);
  ASSERT_EQ(blocks.size(), 1);
  // Ten pixels a character, fifteen in code.
  const auto widths = measureColumns(
      blocks[0], [](const QString& text, bool, bool code) { return text.size() * (code ? 15.0 : 10.0); }, 24, 80);
  // Least width is the longest word that cannot break, plus the 24 passed in. The first column has
  // 8 code characters at 15, so 120 + 24 = 144; the second has 19 characters at 10, so 190 + 24 =
  // 214.
  EXPECT_EQ(widths.least, (QList<double>{144, 214}));   // "abcdefgh" in code; "longest_single_word"
  // Most width is the longest line without wrapping: 27 characters at 10 plus 24 make 294. The
  // first column holds single words only, so its two widths are equal and it has nothing to give
  // when space runs short.
  EXPECT_EQ(widths.most, (QList<double>{144, 294}));    // "one two three four five six"
  // The least widths add up to 358 and the most to 438. With 1000 the columns stop at their most
  // and are not stretched; with 300 they keep their least and overflow. With 398 there are 40 to
  // share beyond the least: the first column is already at its most, so the second takes them all,
  // 214 + 40 = 254.
  const struct {
    double available;
    QList<double> expected;
  } cases[] = {
      {1000, {144, 294}},  // room for every line
      {300, {144, 214}},   // narrower than the words: the words, scrolled
      {398, {144, 254}},   // in between: the wrapping column gives
  };
  for (const auto& c : cases) EXPECT_EQ(fitColumns(widths, c.available), c.expected) << c.available;
}

// Quotes nest no deeper than the views draw, and a large quote is built in pieces
// of about one step each that join into one quote; no text is lost or reordered.
TEST(MessageHtmlBlocksTest, DeepAndLargeQuotesStayWithinTheirBounds) {
  // Counts how many quote or spoiler boxes lie inside each other at the deepest place; 0 means
  // none. An explicit stack replaces recursion, so measuring does not itself depend on how deep
  // the blocks go.
  auto depth = [](const Blocks& blocks) {
    int deepest = 0;
    // Each entry pairs a list with the number of boxes around it. The lists are held by pointer,
    // so the blocks must not change while the walk is under way.
    QList<std::pair<const Blocks*, int>> stack{{&blocks, 0}};
    while (!stack.isEmpty()) {
      // The entry is taken out by value before the loop appends new ones, so growth of the stack
      // cannot invalidate it.
      const auto [list, level] = stack.takeLast();
      for (const Block& b : *list) {
        if (b.kind != BlockKind::quote && b.kind != BlockKind::spoiler) continue;
        deepest = std::max(deepest, level + 1);
        stack.append({&b.children, level + 1});
      }
    }
    return deepest;
  };
  // The cases separate depth from size: 60 nested quotes are mainly deep, 100 paragraphs in one
  // quote are only long, and the last case has a long quote inside a long quote with text after
  // it, where pieces have to be cut on two levels. In each case one outer quote encloses
  // everything, which the checks on the first and last piece rely on.
  const struct {
    const char* name;
    QString html;
  } cases[] = {
      {"60 nested quotes", QStringLiteral("<blockquote><p>q</p>").repeated(60)},
      {"a spoiler deep in quotes", QStringLiteral("<blockquote><p>q</p>").repeated(12) +
                                       "<div class=\"spoiler-block\"><div class=\"spoiler-header\"><p>h</p></div>"
                                       "<div class=\"spoiler-content\"><blockquote><p>hidden</p></blockquote></div></div>"},
      {"a quote of 100 paragraphs", "<blockquote>" + QStringLiteral("<p>line</p>").repeated(100) + "</blockquote>"},
      {"a quote in a quote, both long", "<blockquote>" + QStringLiteral("<p>outer</p>").repeated(30) + "<blockquote>" +
                                            QStringLiteral("<p>inner</p>").repeated(50) + "</blockquote><p>after</p></blockquote>"},
  };
  constexpr int kStep = 16;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Blocks all = buildBlocks(c.html, kBase);
    // capNesting changes its argument in place, so it works on a copy and the original remains for
    // the text comparison.
    Blocks capped = all;
    capNesting(capped, kMaxNesting);
    EXPECT_LE(depth(capped), kMaxNesting + 1);  // a spoiler at the deepest level keeps its own box
    EXPECT_EQ(plain(capped), plain(all));

    const Blocks pieces = splitQuotes(capped, kStep);
    EXPECT_EQ(plain(pieces), plain(capped));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
      // A piece holds one step, or one block that is larger by itself.
      if (pieces[i].children.size() > 1) {
        EXPECT_LE(blockCost(pieces[i]), kStep + kMaxNesting) << i;
      }
      // The two flags must agree across each seam: a piece joins the one above exactly when that
      // one joins below. The first piece has nothing above it, so i > 0 also fixes its flag to
      // false; a mismatch would draw half an open edge.
      EXPECT_EQ(pieces[i].joinsAbove, i > 0 && pieces[i - 1].joinsBelow) << i;
    }
    // A quote that fits in one step may stay whole, so splitting is demanded only above that cost.
    // The first and last piece must then be marked as parts of the same quote.
    if (blockCost(capped[0]) > kStep) {
      EXPECT_GT(pieces.size(), 1);
      EXPECT_TRUE(pieces.first().joinsBelow);
      EXPECT_TRUE(pieces.last().joinsAbove);
    }
  }
}

// Each shape of the server's message HTML and the view it becomes.
TEST(MessageHtmlBlocksTest, ElementShapes) {
  // Some expected values need tracing. A custom emoji's name is encoded before the whole image id
  // is, so its colon turns into "%3A" and then "%253A", while the address is encoded once. In
  // formulas a fraction's numerator gets parentheses only when it has several parts, "1/2" but
  // "(−b)/2", and a minus that is a sign has no blanks around it, unlike "=" or "+".
  const struct {
    const char* shape;
    const char* html;
    QString expected;
    // Left null by the rows that do not test the label. Where it is given, formulas are expected
    // as their TeX and emoji by their alt text, with references resolved: "a^2 < b" and not "a^2
    // &lt; b".
    const char* reads = nullptr;  // the accessible text of the first block, when checked
  } cases[] = {
      {"custom emoji", "<p>ok <img alt=\":tavrel:\" class=\"emoji\" src=\"/user_avatars/2/emoji/images/1.png\" title=\"tavrel\"></p>",
       "p:ok <img src=\"image://authorized/emoji%2F%253Atavrel%253A%2Fhttps%3A%2F%2Fchat.example.com%2Fuser_avatars%2F2%2Femoji%2Fimages%2F1.png\" height=\"18\" "
       "style=\"vertical-align: middle\" alt=\":tavrel:\">"},
      {"emoji of another origin", "<p><img alt=\":x:\" class=\"emoji\" src=\"ftp://elsewhere/x.png\"></p>", "p::x:"},
      {"inline image of a link",
       "<div class=\"message_inline_image\"><a href=\"https://www.google.com/images/srpr/logo4w.png\">"
       "<img data-src-fullsize=\"/thumbnail?url=https%3A%2F%2Fwww.google.com%2Fimages%2Fsrpr%2Flogo4w.png&amp;size=full\" "
       "src=\"/thumbnail?url=https%3A%2F%2Fwww.google.com%2Fimages%2Fsrpr%2Flogo4w.png&amp;size=thumbnail\"></a></div>",
       "image(anonymous https://www.google.com/images/srpr/logo4w.png -> https://www.google.com/images/srpr/logo4w.png)"},
      {"video thumbnail through the camo",
       "<div class=\"youtube-video message_inline_image\"><a data-id=\"abc\" href=\"https://www.youtube.com/watch?v=abc\">"
       "<img src=\"/external_content/0a1b/68747470733a2f2f692e7974696d672e636f6d\"></a></div>",
       "image(anonymous video https://chat.example.com/external_content/0a1b/68747470733a2f2f692e7974696d672e636f6d -> "
       "https://www.youtube.com/watch?v=abc)"},
      {"math", "<p><span class=\"katex\"><span class=\"katex-mathml\"><math><semantics><mrow><msup><mi>a</mi><mn>2</mn>"
               "</msup><mo>+</mo><msub><mi>b</mi><mi>k</mi></msub></mrow><annotation encoding=\"application/x-tex\">"
               "a^2+b_k</annotation></semantics></math></span><span class=\"katex-html\">a2+bk</span></span></p>",
       "p:<span style=\"font-family:'KaTeX_Main'\"><i>a</i><sup>2</sup> + <i>b</i><sub><i>k</i></sub></span>"},
      {"display math", "<p><span class=\"katex-display\"><span class=\"katex\"><span class=\"katex-mathml\"><math>"
                       "<semantics><mrow><mfrac><mn>1</mn><mn>2</mn></mfrac></mrow><annotation>\\frac12</annotation>"
                       "</semantics></math></span></span></span></p>",
       "p:<p align=\"center\"><span style=\"font-family:'KaTeX_Main'\">1/2</span></p>"},
      {"inline math reads as its TeX",
       "<ul><li>If <span class=\"katex\"><span class=\"katex-mathml\"><math><semantics><mrow><msup><mi>a</mi><mn>2</mn>"
       "</msup><mo>&lt;</mo><mi>b</mi></mrow><annotation encoding=\"application/x-tex\">a^2 &lt; b</annotation>"
       "</semantics></math></span><span class=\"katex-html\" aria-hidden=\"true\">a2&lt;b</span></span>, "
       "<b>stop</b> <img alt=\":tavrel:\" class=\"emoji\" src=\"/e.png\"></li></ul>",
       "li0•:If <span style=\"font-family:'KaTeX_Main'\"><i>a</i><sup>2</sup> &lt; <i>b</i></span>, <b>stop</b> "
       "<img src=\"image://authorized/emoji%2F%253Atavrel%253A%2Fhttps%3A%2F%2Fchat.example.com%2Fe.png\" height=\"18\" "
       "style=\"vertical-align: middle\" alt=\":tavrel:\">",
       "If a^2 < b, stop :tavrel:"},
      {"group and silent mentions",
       "<p><span class=\"user-group-mention\" data-user-group-id=\"3\">@support</span> "
       "<span class=\"user-mention silent\" data-user-id=\"8\">King Hamlet</span></p>",
       "p:<a href=\"mention:\" style=\"text-decoration:none; font-weight:600; white-space:pre\">&#8197;@support&#8197;"
       "&#8198;&#8203;</a> <a href=\"mention:8\" style=\"text-decoration:none; font-weight:600; white-space:pre\">"
       "&#8197;King Hamlet&#8197;&#8198;&#8203;</a>"},
      {"channel and topic links",
       "<p><a class=\"stream-topic\" data-stream-id=\"2\" href=\"/#narrow/channel/2-engineering/topic/release\">"
       "#engineering &gt; release</a></p>",
       "p:<a href=\"/#narrow/channel/2-engineering/topic/release\">#engineering &gt; release</a>"},
      {"spoiler", "<div class=\"spoiler-block\"><div class=\"spoiler-header\">\n<p><b>Plot</b></p>\n</div>"
                  "<div class=\"spoiler-content\" aria-hidden=\"true\">\n<blockquote><p>twist</p></blockquote>\n</div></div>",
       "spoilerHeader:<b>Plot</b> ; spoiler{quote{p:twist}}"},
      {"nested quotes", "<blockquote><p>a</p><blockquote><p>b</p></blockquote></blockquote>",
       "quote{p:a ; quote{p:b}}"},
      {"highlighted code", "<div class=\"codehilite\"><pre><span></span><code><span class=\"k\">def</span> "
                           "<span class=\"nf\">f</span>():\n  <span class=\"k\">pass</span>\n</code></pre></div>",
       "code:def f():\n  pass"},
      {"headings and rules", "<h1>One</h1><h3>Three</h3><hr><p><del>old</del></p>", "h1:One ; h3:Three ; hr ; p:<s>old</s>"},
      {"deep lists", "<ul><li>1<ul><li>2<ul><li>3<ul><li>4</li></ul></li></ul></li></ul></li></ul>",
       "li0•:1 ; li1•:2 ; li2•:3 ; li3•:4"},
      {"message embed",
       "<div class=\"message_embed\"><a class=\"message_embed_image\" href=\"https://example.com/a\" "
       "style=\"background-image: url(&quot;https://example.com/a.png&quot;)\"></a><div class=\"data-container\">"
       "<div class=\"message_embed_title\"><a href=\"https://example.com/a\" title=\"Example\">Example</a></div>"
       "<div class=\"message_embed_description\">What the page says.</div></div></div>",
       "quote{p:<a href=\"https://example.com/a\">Example</a> ; p:What the page says.}"},
      {"math signs", "<p><span class=\"katex\"><span class=\"katex-mathml\"><math><semantics><mrow><mi>x</mi><mo>=</mo>"
                     "<mo>−</mo><mfrac><mrow><mo>−</mo><mi>b</mi></mrow><mn>2</mn></mfrac></mrow><annotation>"
                     "x=-\\frac{-b}2</annotation></semantics></math></span></span></p>",
       "p:<span style=\"font-family:'KaTeX_Main'\"><i>x</i> = −(−<i>b</i>)/2</span>", "x=-\\frac{-b}2"},
      {"a link's picture named by its alt text when the link has no title",
       "<div class=\"message_inline_image\"><a href=\"https://example.com/p/7\">"
       "<img alt=\" Harbour at dusk \" src=\"https://example.com/p/7.jpg\"></a></div>",
       "image(anonymous https://example.com/p/7.jpg -> https://example.com/p/7)", "Harbour at dusk"},
  };
  for (const auto& c : cases) {
    const Blocks blocks = buildBlocks(QString::fromUtf8(c.html), kBase);
    EXPECT_EQ(describe(blocks), c.expected) << c.shape;
    if (c.reads) {
      // value(0) yields an empty block when nothing was read, so the comparison fails instead of
      // indexing past the end.
      EXPECT_EQ(blocks.value(0).label, QString::fromUtf8(c.reads)) << c.shape;
    }
  }
  // A code block keeps the server's token classes for the view's colours.
  const Blocks code = buildBlocks(QString::fromUtf8(cases[11].html), kBase);
  ASSERT_EQ(code.size(), 1);
  // The label holds the coloured version beside the plain text checked in the table. The empty
  // span at the start and the final line break are gone, while the indentation of the second line
  // stays.
  EXPECT_EQ(code[0].label, "<span class=\"k\">def</span> <span class=\"nf\">f</span>():\n  <span class=\"k\">pass</span>");
  // Display math reads as its TeX.
  EXPECT_EQ(buildBlocks(QString::fromUtf8(cases[5].html), kBase).value(0).label, "\\frac12");
  // Times follow the language asked for.
  const QString time = "<p><time datetime=\"2024-03-05T10:00:00Z\">x</time></p>";
  // The two texts only have to differ, as their exact form depends on the locale data and the time
  // zone. If neither call produced a block, both values would be empty and the check would fail
  // too.
  EXPECT_NE(parseMessage(time, kBase, QLocale(QLocale::English)).blocks.value(0).text,
            parseMessage(time, kBase, QLocale(QLocale::Russian)).blocks.value(0).text);
}

// The plain text that stands in for a message's read: it shows what the readers show
// as text and hides what they hide, in the body, the chat-list line and the spoken
// text, and stays linear on hostile input.

namespace {

// The body's text: its paragraphs one a line, a spoiler's as "[hidden]" lines,
// without the zero-width breaks and unescaped.
QString standInBodyText(const message_html::Blocks& blocks) {
  QStringList lines;
  for (const message_html::Block& block : blocks) {
    QString text = block.text;
    // These breaks are only places where a long word may wrap. Left in, they would make texts that
    // look equal compare as different.
    text.remove(QChar(0x200B));
    // The ampersand has to be resolved last. Escaped text such as "&amp;lt;" stands for the
    // literal characters "&lt;"; resolving the ampersand first would turn it into "<".
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    // The prefix is written even for an empty header, so a spoiler without one gives "Spoiler: "
    // with its trailing blank. Hidden content goes between brackets, which lets a test see that it
    // was kept apart and not lost.
    if (block.kind == message_html::BlockKind::spoilerHeader) lines.append(QStringLiteral("Spoiler: ") + text);
    else if (block.kind == message_html::BlockKind::spoiler) lines.append(QStringLiteral("[") + standInBodyText(block.children) + QStringLiteral("]"));
    else lines.append(text);
  }
  return lines.join(QLatin1Char('\n'));
}

QString standInLineText(const message_html::MessageLine& line) {
  QString out;
  for (const auto& run : line.preview) {
    // A spoiler run stands for a word the view fills in, so the helper adds it after the run's own
    // text. Only a spoiler without a header shows it in the cases below: "Spoiler after it" as
    // against "plot twist after it".
    out += run.kind == message_html::PreviewRun::Kind::spoiler ? run.text + QStringLiteral("Spoiler") : run.text;
  }
  return out;
}

// Spoken text arrives with marks in place of the words that depend on the language; this fills
// them in with the default set, so it can be compared with plain strings.
QString standInSpoken(const QString& marked) { return message_html::detail::withWords(marked, message_html::SpokenWords{}); }

// The fastest of three runs, in nanoseconds.
qint64 fastestPlainRun(const std::function<void()>& work) {
  // Starting from the largest value lets the first run replace it without a special case. The
  // minimum is used because other work on the machine can only make a run slower.
  qint64 best = std::numeric_limits<qint64>::max();
  for (int run = 0; run < 3; ++run) {
    QElapsedTimer timer;
    timer.start();
    work();
    best = std::min(best, timer.nsecsElapsed());
  }
  return best;
}

// Holds the same x squared three times: as MathML, as the TeX annotation and as the drawn HTML.
// Showing more than one would repeat the formula, so the rows using it expect "x^2" once. The
// class name "mathnormal" occurs only in the drawn part and is searched for later.
const char kStandInFormula[] =
    "<span class=\"katex\"><span class=\"katex-mathml\"><math xmlns=\"http://www.w3.org/1998/Math/MathML\"><semantics>"
    "<mrow><msup><mi>x</mi><mn>2</mn></msup></mrow><annotation encoding=\"application/x-tex\">x^2</annotation>"
    "</semantics></math></span><span class=\"katex-html\" aria-hidden=\"true\"><span class=\"base\"><span "
    "class=\"strut\" style=\"height:0.8141em;\"></span><span class=\"mord\"><span class=\"mord mathnormal\">x</span>"
    "<span class=\"msupsub\"><span class=\"vlist-t\"><span class=\"vlist-r\"><span class=\"vlist\" "
    "style=\"height:0.8141em;\"><span style=\"top:-3.063em;margin-right:0.05em;\"><span class=\"pstrut\" "
    "style=\"height:2.7em;\"></span><span class=\"sizing reset-size6 size3 mtight\"><span class=\"mord "
    "mtight\">2</span></span></span></span></span></span></span></span></span></span></span>";

}  // namespace

// Each row: the HTML, the body's text (one paragraph a line), and the chat line.
TEST(MessageHtmlPlainTest, ShowsWhatTheReadersShowAndHidesWhatTheyHide) {
  const struct {
    // Not just a label: rows whose name begins with "a spoiler" are held to a different rule for
    // the spoken text below, so renaming one changes what is checked.
    const char* name;
    // The reference row covers the less obvious rules of HTML parsing: some names work without
    // their semicolon, so "&ampx" gives "&x", while an unknown name stays as written. Code 0
    // becomes the replacement character, and 80 in hexadecimal becomes the euro sign.
    QString html;
    // Has one line for each paragraph, whereas the chat line below joins them with a blank. An
    // image block and a display formula therefore start new lines here but not there.
    QString body;
    QString line;
  } rows[] = {
      {"a spoiler",
       "<div class=\"spoiler-block\"><div class=\"spoiler-header\">\n<p>plot <b>twist</b></p>\n</div>"
       "<div class=\"spoiler-content\" aria-hidden=\"true\">\n<p>the butler</p>\n</div></div>\n<p>after it</p>",
       "Spoiler: plot twist\n[the butler]\nafter it", "plot twist after it"},
      {"a spoiler without a header",
       "<div class=\"spoiler-block\"><div class=\"spoiler-header\">\n</div><div class=\"spoiler-content\" "
       "aria-hidden=\"true\">\n<p>the butler</p>\n</div></div>\n<p>after it</p>",
       "Spoiler: \n[the butler]\nafter it", "Spoiler after it"},
      {"character references",
       "<p>wait&hellip; &amp; &lt;b&gt; &notin; &not it &ampx &#x1F600; &#128512 &#0; &#x80; &bogus; &</p>",
       QString::fromUtf8("wait… & <b> ∉ ¬ it &x 😀 😀 \xEF\xBF\xBD € &bogus; &"),
       QString::fromUtf8("wait… & <b> ∉ ¬ it &x 😀 😀 \xEF\xBF\xBD € &bogus; &")},
      {"attributes that hold \">\"",
       "<p>one <b title=\"1 > 0\">two</b> <span data-a='a > b' title=\"x\">three</span> <b\" title=\"1 > 0\">four</p>",
       "one two three four", "one two three four"},
      {"comments as the tokenizer ends them",
       "<p>one<!-- a --!>two<!-->three<!--->four<!-- -- - --->five<!bogus>six<?php x ?>seven</p>",
       "onetwothreefourfivesixseven", "onetwothreefourfivesixseven"},
      {"images by their description",
       "<p>see <img alt=\"a cat\" src=\"https://example.org/cat.png\"></p><div class=\"message_inline_image\">"
       "<a href=\"/user_uploads/1/ab/photo.png\" title=\"photo.png\"><img src=\"/user_uploads/thumbnail/1/ab/"
       "photo.png/840x560.webp\"></a></div>",
       "see a cat\nphoto.png", "see a cat photo.png"},
      {"emoji by their characters and names",
       "<p>hi <img alt=\":party_parrot:\" class=\"emoji\" src=\"/user_avatars/1/emoji/images/1.gif\" "
       "title=\"party parrot\"> and <span aria-label=\"smile\" class=\"emoji emoji-1f642\" role=\"img\" "
       "title=\"smile\">:smile:</span>!</p>",
       QString::fromUtf8("hi :party_parrot: and 🙂!"), QString::fromUtf8("hi :party_parrot: and 🙂!")},
      {"a formula as its TeX", QStringLiteral("<p>so ") + QLatin1String(kStandInFormula) + QStringLiteral(" holds</p>"),
       "so x^2 holds", "so x^2 holds"},
      {"a display formula on a line of its own",
       QStringLiteral("<p>so<span class=\"katex-display\">") + QLatin1String(kStandInFormula) + QStringLiteral("</span>holds</p>"),
       "so\nx^2\nholds", "so x^2 holds"},
      {"scripts, styles and words inline",
       "<p>wo<b>rd</b><script>if (a < b) x()</script><style>p { }</style> <em>end</em></p>", "word end",
       "word end"},
      // End tags close what the parser closes: not past a table cell, and past any
      // number of elements that do not bound them.
      {"a spoiler holding a table that keeps a stray end tag",
       "<div class=\"spoiler-block\"><div class=\"spoiler-header\"><p>plot</p></div><div class=\"spoiler-content\" "
       "aria-hidden=\"true\"><table><tr><td></div>the butler</td></tr></table></div></div><p>after it</p>",
       "Spoiler: plot\n[the butler]\nafter it", "plot after it"},
      {"a spoiler of unclosed spans",
       QStringLiteral("<div class=\"spoiler-block\"><div class=\"spoiler-header\"><p>plot</p></div>"
                      "<div class=\"spoiler-content\" aria-hidden=\"true\">") +
           QStringLiteral("<span>").repeated(70) + QStringLiteral("<p>the butler</p></div></div><p>after it</p>"),
       "Spoiler: plot\n[the butler]\nafter it", "plot after it"},
      // The parser puts the text of a head element into the body.
      {"words in a head element", "<p>before</p><head>head words</head><p>after it</p>",
       "before\nhead words\nafter it", "before head words after it"},
      {"a picture with a title and a style",
       "<p>see</p><svg><title>a chart</title><style>.a { fill: red }</style><path d=\"M0 0\"/></svg><p>after it</p>",
       "see\nafter it", "see after it"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const message_html::Message body = message_html::plainMessage(row.html);
    EXPECT_EQ(standInBodyText(body.blocks), row.body);
    EXPECT_FALSE(body.cut);
    const message_html::MessageLine line = message_html::plainLine(row.html);
    EXPECT_EQ(standInLineText(line), row.line);
    // What is hidden is said nowhere, and the line and the body say what they show.
    for (const QString& spoken : {standInSpoken(body.spoken), standInSpoken(line.spoken),
                                  message_html::plainText(row.html, 2000, nullptr, true)}) {
      // The hidden part of each spoiler row contains this word, so one search covers them all. The
      // spans, the stray end tag and the table cell in those rows check that the hidden region
      // ends where the parser closes it and not earlier.
      EXPECT_FALSE(spoken.contains(QStringLiteral("butler"))) << spoken.toStdString();
      EXPECT_FALSE(spoken.contains(QStringLiteral("mathnormal"))) << spoken.toStdString();
    }
    if (QString(row.name).startsWith(QStringLiteral("a spoiler"))) {
      // Only the beginning is compared, because the spoken form announces the spoiler in words of
      // its own and leaves out the bracketed text that the body helper shows.
      EXPECT_TRUE(standInSpoken(body.spoken).startsWith(QStringLiteral("Spoiler"))) << standInSpoken(body.spoken).toStdString();
    } else {
      EXPECT_EQ(standInSpoken(body.spoken), row.body);
    }
  }
}

// A long body is kept whole, in paragraphs the view shows on "Show more"; a long
// run of characters breaks anywhere.
TEST(MessageHtmlPlainTest, LongBodiesAreKeptWhole) {
  // The two texts are nearly the same length, 99999 and 100000 characters, but one offers a blank
  // after each four letters and the other has no place to break at all.
  const QString words = QStringLiteral("word ").repeated(20000).trimmed();
  const QString run = QStringLiteral("x").repeated(100000);
  for (const QString& text : {words, run}) {
    const message_html::Message body = message_html::plainMessage(QStringLiteral("<p>") + text + QStringLiteral("</p>"));
    EXPECT_FALSE(body.cut);
    QString joined;
    for (const message_html::Block& block : body.blocks) {
      // The limit is on the stored text, which includes the zero-width breaks added to it.
      ASSERT_LE(block.text.size(), 3200);
      QString shown = block.text;
      // Removing the breaks alters the string, so it is done on the copy made above and the block
      // in the list keeps its own.
      joined += (joined.isEmpty() ? QString() : QStringLiteral(" ")) + shown.remove(QChar(0x200B));
    }
    // Blanks are dropped on both sides, since one may disappear where the text is divided into
    // blocks. All other characters have to match in number and order.
    EXPECT_EQ(joined.remove(QLatin1Char(' ')), QString(text).remove(QLatin1Char(' ')));
    bool truncated = false;
    // The returned blocks are not needed; only the flag is, which has to report that the first
    // budget does not cover the whole body.
    message_html::limitBlocks(body.blocks, message_html::kBlockBudget, &truncated);
    EXPECT_TRUE(truncated) << "the rest on \"Show more\"";
  }
  // No more than 16 characters without a place to break.
  const message_html::Message body = message_html::plainMessage(QStringLiteral("<p>") + run + QStringLiteral("</p>"));
  const QString first = body.blocks.first().text;
  qsizetype longest = 0;
  // Splitting at the zero-width breaks gives the stretches that cannot wrap, so the longest of
  // them is what a narrow view must be able to hold.
  for (const QStringView part : QStringView(first).split(QChar(0x200B))) longest = std::max(longest, part.size());
  EXPECT_LE(longest, 16);
}

// Hostile shapes cost the scan about what a plain body of the same size costs.
TEST(MessageHtmlPlainTest, HostileBodiesScanAsFastAsPlainOnes) {
  constexpr qsizetype kSize = 512 * 1024;
  // The whole division rounds down, so one repetition is added before cutting to the exact length.
  // The cut may fall inside a tag, which is one more broken ending for the scan to cope with.
  auto fill = [](const QString& piece) { return piece.repeated(kSize / piece.size() + 1).left(kSize); };
  const QString plain = fill(QStringLiteral("<p>Plain words with <b>some</b> marks &amp; a <a href=\"x\">link</a>.</p>\n"));
  const struct {
    const char* name;
    // Each shape tempts a scanner to search again over ground it has already covered: looking
    // through all open elements for an end tag, through the rest of the text for the end of a
    // comment or script, or through the name table for a reference that almost matches. A few have
    // a short opening in front and so run slightly over the common size.
    QString html;
  } rows[] = {
      {"unclosed elements, then end tags that close nothing",
       fill(QStringLiteral("<span>")).left(kSize / 2) + fill(QStringLiteral("</div>")).left(kSize / 2)},
      {"references that match no name", fill(QStringLiteral("&CounterClockwiseContourIntegra x"))},
      {"comment openings", fill(QStringLiteral("<!-- - -- -"))},
      {"an unterminated tag of attributes", QStringLiteral("<p ") + fill(QStringLiteral("a=\"x\" b='>' "))},
      {"raw text end tags that end nothing", QStringLiteral("<script>") + fill(QStringLiteral("</scrip</a"))},
      {"one long word", QStringLiteral("<p>") + fill(QStringLiteral("x"))},
      {"nested spoilers and formulas",
       fill(QStringLiteral("<div class=\"spoiler-content\"><span class=\"katex\"><annotation "
                           "encoding=\"application/x-tex\">x</annotation>"))},
  };
  // Measured on the same machine right before the hostile shapes, so the limit moves with its
  // speed and with the kind of build.
  const qint64 plainTime = fastestPlainRun([&] { message_html::plainMessage(plain); });
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Times the body and the chat line together, while the plain time covers the body alone, so
    // part of the factor of four is used up by the second scan.
    const qint64 hostileTime = fastestPlainRun([&] {
      message_html::plainMessage(row.html);
      message_html::plainLine(row.html);
    });
    // A square cost is hundreds of times the plain one; four times, and some
    // milliseconds of scheduling, leaves room for a busy machine.
    EXPECT_LE(hostileTime, 4 * plainTime + 20'000'000)
        << "hostile " << hostileTime / 1000 << " µs, plain " << plainTime / 1000 << " µs";
  }
}

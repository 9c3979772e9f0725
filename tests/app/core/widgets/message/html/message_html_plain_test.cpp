// The plain text that stands in for a message's read: it shows what the readers show
// as text and hides what they hide, in the body, the chat-list line and the spoken
// text, and stays linear on hostile input.

#include "core/widgets/message/html/message_html_blocks.h"
#include "core/widgets/message/html/message_spoken_text.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <limits>

namespace {

// The body's text: its paragraphs one a line, a spoiler's as "[hidden]" lines,
// without the zero-width breaks and unescaped.
QString plainBodyText(const message_html::Blocks& blocks) {
  // A spoiler's children are rendered by calling this function again, so all its hidden paragraphs
  // share one pair of brackets: children "a" and "b" give "[a", a line break, then "b]".
  QStringList lines;
  for (const message_html::Block& block : blocks) {
    QString text = block.text;
    // Break characters are dropped from the copy, not the block, so the expected strings can be
    // written as a reader sees them.
    text.remove(QChar(0x200B));
    // "&amp;" has to be replaced last. Text that shows "&lt;" literally is held as "&amp;lt;";
    // undoing the ampersand first would leave "&lt;" for the next replacement to turn into "<".
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    // The prefix is added even when the header has no text, which is why the row without a header
    // expects "Spoiler: " with its trailing space.
    if (block.kind == message_html::BlockKind::spoilerHeader) lines.append(QStringLiteral("Spoiler: ") + text);
    else if (block.kind == message_html::BlockKind::spoiler) lines.append(QStringLiteral("[") + plainBodyText(block.children) + QStringLiteral("]"));
    else lines.append(text);
  }
  return lines.join(QLatin1Char('\n'));
}

// A spoiler run is marked by its kind, so the word is appended here to make it visible to a
// comparison. The row without a header expects "Spoiler after it"; the row with one expects the
// header's own words and no added word.
QString previewText(const message_html::MessageLine& line) {
  QString out;
  for (const auto& run : line.preview) {
    out += run.kind == message_html::PreviewRun::Kind::spoiler ? run.text + QStringLiteral("Spoiler") : run.text;
  }
  return out;
}

// Fills the marks in a kept spoken text with the words of a default SpokenWords; the checks below
// count on its spoiler word being the English "Spoiler".
QString spokenOf(const QString& marked) { return message_html::detail::withWords(marked, message_html::SpokenWords{}); }

// The fastest of three runs, in nanoseconds.
qint64 fastestPlainRun(const std::function<void()>& work) {
  // Starts at the largest value so the first run replaces it. The minimum is taken, not the mean,
  // because other work on the machine can only make a run longer.
  qint64 best = std::numeric_limits<qint64>::max();
  for (int run = 0; run < 3; ++run) {
    QElapsedTimer timer;
    timer.start();
    work();
    best = std::min(best, timer.nsecsElapsed());
  }
  return best;
}

// The same x squared three times over: as MathML, as a TeX annotation and as styled spans hidden
// from assistive technology. Only the annotation's "x^2" may come out; reading another copy too
// would add a stray "x" and "2".
const char kFormula[] =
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
    // More than a label: rows whose name begins with "a spoiler" take the looser check of the
    // spoken text below, so renaming a row can change what is tested.
    const char* name;
    QString html;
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
      {"a formula as its TeX", QStringLiteral("<p>so ") + QLatin1String(kFormula) + QStringLiteral(" holds</p>"),
       "so x^2 holds", "so x^2 holds"},
      {"a display formula on a line of its own",
       QStringLiteral("<p>so<span class=\"katex-display\">") + QLatin1String(kFormula) + QStringLiteral("</span>holds</p>"),
       "so\nx^2\nholds", "so x^2 holds"},
      {"scripts, styles and words inline",
       "<p>wo<b>rd</b><script>if (a < b) x()</script><style>p { }</style> <em>end</em></p>", "word end",
       "word end"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const message_html::Message body = message_html::plainMessage(row.html);
    // The body does carry the spoiler's hidden text, as children of its block, and so "[the
    // butler]" is expected here while the line and the spoken texts must lack it.
    EXPECT_EQ(plainBodyText(body.blocks), row.body);
    EXPECT_FALSE(body.cut);
    const message_html::MessageLine line = message_html::plainLine(row.html);
    EXPECT_EQ(previewText(line), row.line);
    // What is hidden is said nowhere, and the line and the body say what they show.
    for (const QString& spoken : {spokenOf(body.spoken), spokenOf(line.spoken),
                                  message_html::plainText(row.html, 2000, nullptr, true)}) {
      EXPECT_FALSE(spoken.contains(QStringLiteral("butler"))) << spoken.toStdString();
      // In these rows the word occurs only as a class name inside kFormula, so finding it would
      // mean that markup had leaked into the speech.
      EXPECT_FALSE(spoken.contains(QStringLiteral("mathnormal"))) << spoken.toStdString();
    }
    if (QString(row.name).startsWith(QStringLiteral("a spoiler"))) {
      // Only the start is compared, since the expected body contains the hidden words that speech
      // leaves out.
      EXPECT_TRUE(spokenOf(body.spoken).startsWith(QStringLiteral("Spoiler"))) << spokenOf(body.spoken).toStdString();
    } else {
      // Without a spoiler the spoken text equals the body exactly, line breaks between paragraphs
      // included.
      EXPECT_EQ(spokenOf(body.spoken), row.body);
    }
  }
}

// A long body is kept whole, in paragraphs the view shows on "Show more"; a long
// run of characters breaks anywhere.
TEST(MessageHtmlPlainTest, LongBodiesAreKeptWhole) {
  // 99,999 characters with a space after every fourth letter, against 100,000 with none: one can
  // be split between words, the other has to be split inside one.
  const QString words = QStringLiteral("word ").repeated(20000).trimmed();
  const QString run = QStringLiteral("x").repeated(100000);
  for (const QString& text : {words, run}) {
    const message_html::Message body = message_html::plainMessage(QStringLiteral("<p>") + text + QStringLiteral("</p>"));
    EXPECT_FALSE(body.cut);
    QString joined;
    for (const message_html::Block& block : body.blocks) {
      // The size counts the zero-width breaks too, as they are removed only afterwards. At this
      // limit the run of 100,000 characters needs at least 32 blocks.
      ASSERT_LE(block.text.size(), 3200);
      QString shown = block.text;
      joined += (joined.isEmpty() ? QString() : QStringLiteral(" ")) + shown.remove(QChar(0x200B));
    }
    // Spaces are left out on both sides because the join above puts one between blocks even where
    // a single word was split. What is proved is that no other character is lost, added or moved.
    EXPECT_EQ(joined.remove(QLatin1Char(' ')), QString(text).remove(QLatin1Char(' ')));
    bool truncated = false;
    // Only the flag matters here: the text is whole in the blocks, yet exceeds what the view shows
    // at first.
    message_html::limitBlocks(body.blocks, message_html::kBlockBudget, &truncated);
    EXPECT_TRUE(truncated) << "the rest on \"Show more\"";
  }
  // No more than 32 characters without a place to break.
  const message_html::Message body = message_html::plainMessage(QStringLiteral("<p>") + run + QStringLiteral("</p>"));
  const QString first = body.blocks.first().text;
  qsizetype longest = 0;
  // Splitting at the zero-width breaks gives the stretches that cannot wrap. Only the first block
  // is measured.
  for (const QStringView part : QStringView(first).split(QChar(0x200B))) longest = std::max(longest, part.size());
  EXPECT_LE(longest, 32);
}

// Hostile shapes cost the scan about what a plain body of the same size costs.
TEST(MessageHtmlPlainTest, HostileBodiesScanAsFastAsPlainOnes) {
  constexpr qsizetype kSize = 512 * 1024;
  // The division rounds down, so one more copy is made and the excess cut off: "<span>" is
  // repeated 87,382 times to 524,292 characters, then trimmed to 524,288. The last copy may
  // therefore end in the middle of a tag.
  auto fill = [](const QString& piece) { return piece.repeated(kSize / piece.size() + 1).left(kSize); };
  // The baseline has tags, an attribute and a character reference of its own, so it is timed on
  // the work of ordinary markup and not on bare text.
  const QString plain = fill(QStringLiteral("<p>Plain words with <b>some</b> marks &amp; a <a href=\"x\">link</a>.</p>\n"));
  const struct {
    const char* name;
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
  // Measured once and shared by all rows, which works because each row is about as long as this
  // body.
  const qint64 plainTime = fastestPlainRun([&] { message_html::plainMessage(plain); });
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Both scans are timed together against a baseline of one plainMessage call, so the allowance
    // covers the two. If the plain body takes 5 ms, they may take 4 × 5 + 20 = 40 ms between them.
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

// The one-line preview of a message's HTML.

#include "features/messenger/message_preview.h"

#include "i18n/locale_settings.h"

#include <gtest/gtest.h>

namespace {

using message_preview::Run;
using Kind = message_preview::Run::Kind;

QString describe(const QList<Run>& runs) {
  QStringList out;
  for (const Run& r : runs) {
    const char* kind = r.kind == Kind::text      ? "text"
                       : r.kind == Kind::image   ? "image"
                       : r.kind == Kind::emoji   ? "emoji"
                       : r.kind == Kind::spoiler ? "spoiler"
                                                 : "mention";
    out << QStringLiteral("%1(%2%3)").arg(QLatin1String(kind), r.text,
                                          r.href.isEmpty() ? QString() : QStringLiteral(" -> ") + r.href);
  }
  return out.join(QLatin1Char(' '));
}

TEST(MessagePreviewTest, TurnsHtmlIntoOneLineOfRuns) {
  const QString smile = QString::fromUcs4(U"\U0001F642");
  const struct {
    const char* html;
    QString runs;
  } cases[] = {
      {"", ""},
      {"<p>Plain   text\n here</p>", "text(Plain text here)"},
      // Only the first line: later paragraphs and lines after a break are cut.
      {"<p>first</p><p>second</p>", "text(first)"},
      {"<p>one<br>two</p>", "text(one)"},
      {"<blockquote><p>quoted</p></blockquote><p>reply</p>", "text(quoted)"},
      // An element carrying a picture's type reads "Image".
      {"<div class=\"message_inline_image\"><a href=\"/user_uploads/1/a.png\" type=\"image/png\"><img src=\"x\"></a></div>",
       "image(Image)"},
      {"<p>see <span data-type=\"image/jpeg\">pic.jpg</span> now</p>", "text(see) image( Image) text( now)"},
      {"<p><span data-type=\"image/gif\">anim</span></p>", "text(anim)"},
      // Emoji by code, with or without a title.
      {"<p><span class=\"emoji emoji-1f642\" title=\"slight smile\">:slight_smile:</span> hi</p>",
       QStringLiteral("emoji(%1) text( hi)").arg(smile)},
      {"<p>ok <span class=\"emoji emoji-1f642\">:x:</span></p>", QStringLiteral("text(ok) emoji( %1)").arg(smile)},
      // A mention: the text of its first child.
      {"<p>hey <span class=\"user-mention\" data-user-id=\"4\">@Othello</span>, look</p>",
       "text(hey) mention( @Othello) text(, look)"},
      {"<p><span class=\"user-mention silent\"><b>x</b></span>done</p>", "text(done)"},
      // Links keep their target.
      {"<p>go <a href=\"https://example.org/a?b=1\">there</a>!</p>", "text(go) text( there -> https://example.org/a?b=1) text(!)"},
      {"<script>alert(1)</script><p>safe</p>", "text(safe)"},
      // A spoiler shows its header, or the word for it, never what it hides.
      {"<div class=\"spoiler-block\"><div class=\"spoiler-header\"> </div><div class=\"spoiler-content\" "
       "aria-hidden=\"true\"><p>secret</p></div></div><p>after</p>",
       "spoiler()"},
      {"<div class=\"spoiler-block\"><div class=\"spoiler-header\"><p>ending</p></div><div "
       "class=\"spoiler-content\"><p>secret</p></div></div>",
       "text(ending)"},
      // A picture alone by a word for it, whatever attributes its thumbnail has.
      {"<div class=\"message_inline_image\"><a href=\"/user_uploads/2/ab/pic.png\" title=\"pic.png\"><img "
       "src=\"/user_uploads/thumbnail/2/ab/pic.png/840x560.webp\"></a></div>",
       "image(Image)"},
      {"<div class=\"message_inline_image\"><a href=\"/user_uploads/2/ab/cat.gif\"><img data-animated=\"true\" "
       "src=\"/user_uploads/thumbnail/2/ab/cat.gif/840x560-anim.webp\"></a></div>",
       "image(GIF)"},
      {"<p><img alt=\":green_tick:\" class=\"emoji\" src=\"/user_avatars/2/emoji/1.png\" title=\"green tick\"></p>",
       "text(:green_tick:)"},
      // A formula by its source, once; table cells apart.
      {"<p><span class=\"katex\"><span class=\"katex-mathml\"><math><semantics><mrow><mi>x</mi></mrow><annotation "
       "encoding=\"application/x-tex\">x^2</annotation></semantics></math></span><span class=\"katex-html\" "
       "aria-hidden=\"true\">x2</span></span> done</p>",
       "text(x^2 done)"},
      {"<table><thead><tr><th>Name</th><th>Age</th></tr></thead><tbody><tr><td>a</td><td>1</td></tr></tbody></table>",
       "text(Name Age)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(message_preview::parse(QString::fromUtf8(c.html))), c.runs) << c.html;
  }
}

// A time reads as the body shows it, and a spoiler without a header by the word
// of the app's language.
TEST(MessagePreviewTest, TimesAndSpoilersReadAsInTheBody) {
  const QString time = describe(
      message_preview::parse(QStringLiteral("<p>at <time datetime=\"2017-06-05T22:30:00Z\">1496701800</time></p>")));
  EXPECT_TRUE(time.contains(QStringLiteral("2017"))) << time.toStdString();
  EXPECT_FALSE(time.contains(QStringLiteral("1496701800"))) << time.toStdString();
  EXPECT_EQ(message_preview::styledText({{Kind::spoiler, QString(), {}}}, QColor()), QStringLiteral("Spoiler"));
}

TEST(MessagePreviewTest, StyledTextEscapesAndMarksMentionsAndLinks) {
  const QList<message_preview::Run> runs = {{Kind::text, QStringLiteral("a<b> & "), {}},
                           {Kind::mention, QStringLiteral("@Ann"), {}},
                           {Kind::text, QStringLiteral(" see"), QStringLiteral("https://x.org/?a=1&b=\"2\"")}};
  const QString styled = message_preview::styledText(runs, QColor(0x11, 0x22, 0x33));
  EXPECT_EQ(styled, QStringLiteral("a&lt;b&gt; &amp; <span style=\"font-weight:600; color:#ff112233\">@Ann</span>"
                                   "<a href=\"https://x.org/?a=1&amp;b=&quot;2&quot;\"> see</a>"));
  // A long message is cut by the view; the runs keep all of the first line.
  const QString longText(5000, QLatin1Char('w'));
  EXPECT_EQ(message_preview::parse(QStringLiteral("<p>%1</p>").arg(longText)).value(0).text.size(), 5000);
}

// A reply's line and spoken row read the reply's own words, not the quote's header;
// a message that is only a quote reads the quote. Other text above a quote stays.
TEST(MessagePreviewTest, RepliesReadTheirOwnTextAndQuotesOnlyTheQuote) {
  LocaleSettings::instance().setLocale(AppLocale::en);
  const char* header = "<p><span class=\"user-mention silent\" data-user-id=\"14\">Polonius Grey</span> ";
  const struct {
    const char* name;
    QString html;
    QString runs;
  } cases[] = {
      {"our reply", QString::fromUtf8(header) + "[писал/а]:</p>\n<blockquote>\n<p>the quoted words</p>\n</blockquote>\n<p>my <b>answer</b></p>",
       "text(my answer)"},
      {"a reply written elsewhere",
       QString::fromUtf8(header) + "<a href=\"#narrow/dm/14/near/7\">said</a>:</p><blockquote><p>q</p></blockquote><p>a</p>",
       "text(a)"},
      {"two quotes, then the answer",
       QString::fromUtf8(header) + "said:</p><blockquote><p>one</p></blockquote>" + header +
           "said:</p><blockquote><p>two</p></blockquote><p>both</p>",
       "text(both)"},
      {"only a quote (a forward)",
       "<p><span class=\"user-mention silent\">Polonius Grey</span></p><blockquote><p>the quote</p></blockquote>",
       "text(the quote)"},
      {"only a quote of a reply", QString::fromUtf8(header) + "said:</p><blockquote>" + header +
                                      "said:</p><blockquote><p>inner</p></blockquote><p>outer</p></blockquote>",
       "text(outer)"},
      {"a notice above a quote is no header",
       "<p><span class=\"user-mention silent\">Iago</span> created a new channel. <strong>Description:</strong></p>"
       "<blockquote><p>desc</p></blockquote>",
       "mention(Iago) text( created a new channel. Description:)"},
      {"a quote without header", "<blockquote><p>quoted</p></blockquote><p>reply</p>", "text(quoted)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(message_preview::parse(c.html)), c.runs);
    // The spoken row says the same line after the sender.
    QString line;
    for (const message_preview::Run& run : message_preview::parse(c.html)) line += run.text;
    EXPECT_EQ(MessagePreviewSupport().spokenRow(QStringLiteral("general"), QStringLiteral("Iago Rossi"),
                                                message_preview::spokenLine(c.html), 0, false),
              QStringLiteral("general. Iago Rossi: ") + line);
  }
}

TEST(MessagePreviewTest, OpensOnlySafeLinks) {
  const QString base = QStringLiteral("https://chat.example.org");
  const struct {
    const char* href;
    const char* target;
  } cases[] = {
      {"https://example.org/page", "https://example.org/page"},
      {"http://example.org", "http://example.org"},
      {"mailto:ann@example.org", "mailto:ann@example.org"},
      {"tel:+123", "tel:+123"},
      {"/user_uploads/1/a.pdf", "https://chat.example.org/user_uploads/1/a.pdf"},
      {"#narrow/stream/1", "https://chat.example.org#narrow/stream/1"},
      {"javascript:alert(1)", ""},
      {"JavaScript:alert(1)", ""},
      {"file:///etc/passwd", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(message_preview::linkTarget(QString::fromUtf8(c.href), base), QString::fromUtf8(c.target)) << c.href;
  }
}

}  // namespace

namespace {

QString repeated(const char* piece, int times) { return QString::fromUtf8(piece).repeated(times); }

TEST(MessagePreviewTest, HostileBodiesEndInALineWithoutExhaustingTheStack) {
  const struct {
    const char* name;
    QString html;
    QString firstText;  // the first run's text
  } cases[] = {
      {"nested spans", repeated("<span>", 40000) + QStringLiteral("deep") + repeated("</span>", 40000), QString()},
      {"nested links", repeated("<a href=\"https://x.org\">", 5000) + QStringLiteral("x"), QString()},
      {"nested quotes", repeated("<blockquote>", 3000) + QStringLiteral("q"), QString()},
      {"spans after text", QStringLiteral("<p>start ") + repeated("<b><i>", 30000) + QStringLiteral("end</p>"),
       QStringLiteral("start")},
      {"long input", QStringLiteral("<p>") + QString(3 * 1024 * 1024, QLatin1Char('w')) + QStringLiteral("</p>"),
       QString(1024 * 1024 - 3, QLatin1Char('w'))},
  };
  for (const auto& c : cases) {
    const QList<message_preview::Run> runs = message_preview::parse(c.html);
    // Text nested past the limits is either cut or read as text; the line never grows past the input cap.
    qsizetype length = 0;
    for (const message_preview::Run& run : runs) length += run.text.size();
    EXPECT_LE(length, 1024 * 1024) << c.name;
    if (!c.firstText.isEmpty()) {
      EXPECT_EQ(runs.value(0).text.trimmed(), c.firstText) << c.name;
    }
  }
  // Text within the depth limit keeps its meaning; deeper elements still give their words.
  const QString mention = repeated("<span>", 10) + QStringLiteral("<span class=\"user-mention\">@Ann</span>");
  EXPECT_EQ(message_preview::parse(mention).value(0).kind, Kind::mention);
  const QString deep = repeated("<span>", 100) + QStringLiteral("<span class=\"user-mention\">@Ann</span>");
  EXPECT_EQ(describe(message_preview::parse(deep)), QStringLiteral("text(@Ann)"));
}

}  // namespace

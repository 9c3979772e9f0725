// A message's HTML as a screen reader speaks it.

#include "core/widgets/message/html/message_spoken_text.h"

#include <gtest/gtest.h>

using message_html::spokenText;

// Checks spokenText by running small HTML fragments through it and comparing the whole returned
// string, so word order, spacing and line breaks all count. The first test walks a table of
// fragments with their expected speech; the second builds oversized input in code to check the
// length limit and deep nesting. The tests share no state, and each call depends only on its
// argument.
TEST(MessageSpokenText, SaysWhatEachPartOfAMessageIs) {
  struct Case {
    const char* what;
    const char* html;
    const char* spoken;
  };
  // Some rows guard against saying things twice or leaking text. The formula holds both its source
  // and an aria-hidden rendering, and only "x^2" may come out, not "x^2x2". The first spoiler's
  // content is marked aria-hidden but the second's is not, so the content must be skipped by more
  // than that attribute.
  const Case cases[] = {
      {"plain paragraphs on lines of their own", "<p>Hello <strong>all</strong></p>\n<p>second   line</p>",
       "Hello all\nsecond line"},
      {"a mention as written", "<p>Welcome <span class=\"user-mention\" data-user-id=\"14\">@Polonius Grey</span>!</p>",
       "Welcome @Polonius Grey!"},
      {"an emoji by its name",
       "<p>Works <span class=\"emoji emoji-1f44d\" role=\"img\" aria-label=\"thumbs up\" title=\"thumbs up\">:thumbs_up:"
       "</span></p>",
       "Works thumbs up"},
      {"an emoji with only its code name", "<p><span class=\"emoji emoji-1f680\">:rocket_ship:</span></p>",
       "rocket ship"},
      {"an organization's emoji by its title",
       "<p><img alt=\":green_tick:\" class=\"emoji\" src=\"/user_avatars/2/emoji/1.png\" title=\"green tick\"></p>",
       "green tick"},
      {"a link with its text", "<p>See <a href=\"https://example.org/a\">the notes</a> now</p>",
       "See the notes (link) now"},
      {"a channel link alone",
       "<p><a class=\"stream\" data-stream-id=\"2\" href=\"/#narrow/channel/2-engineering\">#engineering</a></p>",
       "#engineering"},
      {"an uploaded file and its picture",
       "<p><a href=\"/user_uploads/2/71/x/sidebar-icons.png\">sidebar-icons.png</a></p>\n<div "
       "class=\"message_inline_image\"><a href=\"/user_uploads/2/71/x/sidebar-icons.png\" title=\"sidebar-icons.png\">"
       "<img src=\"/user_uploads/thumbnail/2/71/x/sidebar-icons.png/840x560.webp\"></a></div>",
       "File: sidebar-icons.png\nImage: sidebar-icons.png"},
      {"an uploaded video", "<p><a href=\"/user_uploads/2/1/y/clip.mp4\">clip.mp4</a></p>", "Video: clip.mp4"},
      {"a spoiler's header, not its hidden content",
       "<div class=\"spoiler-block\"><div class=\"spoiler-header\"><p>ending</p></div><div class=\"spoiler-content\" "
       "aria-hidden=\"true\"><p>secret</p></div></div>",
       "Spoiler: ending"},
      {"a spoiler without a header by the word, not its hidden content",
       "<div class=\"spoiler-block\"><div class=\"spoiler-header\"> </div><div class=\"spoiler-content\">"
       "<p>secret</p></div></div><p>after</p>",
       "Spoiler\nafter"},
      {"table cells apart", "<table><tr><th>Name</th><th>Age</th></tr><tr><td>a</td><td>1</td></tr></table>",
       "Name Age\na 1"},
      {"a formula as its source",
       "<p><span class=\"katex\"><span class=\"katex-mathml\"><math><semantics><mrow><mi>x</mi></mrow>"
       "<annotation encoding=\"application/x-tex\">x^2</annotation></semantics></math></span><span "
       "class=\"katex-html\" aria-hidden=\"true\">x2</span></span></p>",
       "x^2"},
      {"list items and code", "<ul><li>one</li><li>two</li></ul><div class=\"codehilite\"><pre><code>a = 1\n</code></pre></div>",
       "one\ntwo\na = 1"},
      {"nothing from scripts", "<p>a<script>alert(1)</script>b</p>", "ab"},
  };
  for (const Case& c : cases) {
    // Adds the row's label to a failure message, since every row fails at the same line.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(spokenText(QString::fromUtf8(c.html)).toStdString(), c.spoken);
  }
}

TEST(MessageSpokenText, AVeryLongOrDeepMessageIsCut) {
  const QString longText = QStringLiteral("<p>") + QString(10000, QLatin1Char('a')) + QStringLiteral("</p>");
  const QString spoken = spokenText(longText);
  // The size counts UTF-16 units and includes the closing ellipsis, so the letters kept number one
  // less than the limit.
  EXPECT_EQ(spoken.size(), message_html::kSpokenTextLimit);
  EXPECT_TRUE(spoken.endsWith(QChar(0x2026)));
  // Five thousand nested blocks around one word must neither lose the word nor add line breaks for
  // the empty levels.
  const QString deep = QStringLiteral("<div>").repeated(5000) + QStringLiteral("deep") + QStringLiteral("</div>").repeated(5000);
  EXPECT_EQ(spokenText(deep), QStringLiteral("deep"));
}

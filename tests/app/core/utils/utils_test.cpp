/*
 * Pins the small shared helpers for times, sizes, links, message texts, versions, lists, emails
 * and file names, mostly as tables of input and expected output. Functions that depend on the
 * present moment get it as an argument, so the results do not change with the clock. Rows hold
 * plain C strings that the loops convert to QString, with a missing optional standing for absent
 * text. Malformed input is covered as well: some functions throw, others answer with an empty
 * value or a message.
 */
#include "core/utils/utils.h"

#include "core/json/format_exception.h"
#include "domain/messages/entities/message_entity.h"
#include "domain/users/entities/user_entity.h"
#include "i18n/app_locale.h"
#include "i18n/translations.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Needed for texts outside Latin-1, such as the Russian ones and the narrow space in sizes; read
// as Latin-1, each of their bytes would become a character of its own.
QString u8(const char* text) { return QString::fromUtf8(text); }

const QString base = QStringLiteral("https://chat.example.com");

}  // namespace

TEST(TimeTexts, FormatTimeIsLocalHoursAndMinutes) {
  // Built in local time and turned into seconds since the epoch, so the formatter's way back to
  // local time gives the same hour in whatever zone the test runs. The 59 seconds are cut off, not
  // rounded up to 07:05.
  const QDateTime local(QDate(2024, 3, 5), QTime(7, 4, 59));
  EXPECT_EQ(formatTime(local.toSecsSinceEpoch()), QStringLiteral("07:04"));
  EXPECT_EQ(formatTime(QDateTime(QDate(2024, 3, 5), QTime(23, 0)).toSecsSinceEpoch()), QStringLiteral("23:00"));
}

TEST(TimeTexts, TimeAgoInBothLanguages) {
  const auto en = AppLocaleUtils::buildSync(AppLocale::en);
  const auto ru = AppLocaleUtils::buildSync(AppLocale::ru);
  // Passed in as the present moment, which lets the rows sit exactly on the limits.
  const QDateTime now(QDate(2024, 6, 1), QTime(12, 0));
  struct Case {
    qint64 secondsAgo;
    const char* en;
    const char* ru;
    bool justNow;
  };
  // The largest unit that fits is used and the rest is cut off: 59 minutes and 59 seconds stay "59
  // minutes", and 22 days and an hour stay "22 days". The Russian rows cover the three plural
  // forms, which follow the last digits: 21 takes the form of 1, 22 that of 2, and 59 that of 5.
  const Case cases[] = {
      {0, "just now", "только что", true},
      {-300, "just now", "только что", true},  // a time in the future
      {59, "just now", "только что", true},
      {60, "1 minute", "1 минуту", false},
      {21 * 60, "21 minutes", "21 минуту", false},
      {59 * 60 + 59, "59 minutes", "59 минут", false},
      {60 * 60, "1 hour", "1 час", false},
      {2 * 3600 + 59 * 60, "2 hours", "2 часа", false},
      {23 * 3600 + 59 * 60, "23 hours", "23 часа", false},
      {24 * 3600, "1 day", "1 день", false},
      {5 * 86400, "5 days", "5 дней", false},
      {22 * 86400 + 3600, "22 days", "22 дня", false},
  };
  for (const Case& c : cases) {
    // A negative age puts the time after now, and such a time also reads as "just now".
    const QDateTime time = now.addSecs(-c.secondsAgo);
    EXPECT_EQ(timeAgoText(*en, time, now), u8(c.en)) << c.secondsAgo;
    EXPECT_EQ(timeAgoText(*ru, time, now), u8(c.ru)) << c.secondsAgo;
    EXPECT_EQ(isJustNow(time, now), c.justNow) << c.secondsAgo;
  }
}

TEST(TimeTexts, PresenceText) {
  const auto en = AppLocaleUtils::buildSync(AppLocale::en);
  const auto ru = AppLocaleUtils::buildSync(AppLocale::ru);
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  struct Case {
    bool bot;
    PresenceStatus status;
    qint64 secondsAgo;
    const char* en;
    const char* ru;
  };
  // The checks have an order. A bot is called a bot even when active, and an active user is online
  // however old the timestamp is: 9000 seconds would otherwise read as two hours. Idle and offline
  // users both get the time text, where "just now" stands without "ago".
  const Case cases[] = {
      {true, PresenceStatus::active, 0, "Bot", "Бот"},
      {false, PresenceStatus::active, 9000, "Online", "В сети"},
      {false, PresenceStatus::idle, 30, "was online just now", "был(а) онлайн только что"},
      {false, PresenceStatus::offline, 5 * 60, "was online 5 minutes ago", "был(а) онлайн 5 минут назад"},
      {false, PresenceStatus::idle, 3 * 86400, "was online 3 days ago", "был(а) онлайн 3 дня назад"},
  };
  for (const Case& c : cases) {
    DmUserEntity user;
    user.isBot = c.bot;
    user.presenceStatus = c.status;
    // The entity keeps seconds since the epoch, so the age is subtracted as a number and not
    // through QDateTime.
    user.presenceTimestamp = now.toSecsSinceEpoch() - c.secondsAgo;
    EXPECT_EQ(getPresenceText(*en, user, now), u8(c.en));
    EXPECT_EQ(getPresenceText(*ru, user, now), u8(c.ru));
  }
}

TEST(SizeTexts, FormatFileSize) {
  struct Case {
    qint64 bytes;
    const char* expected;
  };
  // Units step by 1000 and show at most one decimal, which is dropped when it is zero: 1049 bytes
  // are 1.0 and read "1". The unit is chosen before rounding, so 999'999 gives "1000 KB" and not
  // "1 MB". PB is the last unit, hence 1000 of them in the last row. From KB on, a narrow no-break
  // space precedes the unit.
  const Case cases[] = {
      {0, "0 B"},
      {999, "999 B"},
      {1000, "1\u202FKB"},
      {1049, "1\u202FKB"},
      {1500, "1.5\u202FKB"},
      {10'000, "10\u202FKB"},
      {999'999, "1000\u202FKB"},
      {2'345'678, "2.3\u202FMB"},
      {1'000'000'000'000'000'000, "1000\u202FPB"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatFileSize(c.bytes), u8(c.expected)) << c.bytes;
  EXPECT_THROW(formatFileSize(-1), std::invalid_argument);
}

TEST(LinkRules, AllowedSchemes) {
  struct Case {
    const char* url;
    bool withContacts;
    bool withoutContacts;
  };
  // Web links pass in both modes, while mail and phone links pass only when contacts are allowed.
  // An address without a scheme is refused too, so relative links have to be resolved first.
  const Case cases[] = {
      {"https://a.example/x", true, true},
      {"HTTP://a.example/", true, true},
      {"mailto:someone@example.com", true, false},
      {"tel:+123", true, false},
      {"javascript:alert(1)", false, false},
      {"file:///etc/passwd", false, false},
      {"ftp://a.example/", false, false},
      {"relative/path", false, false},
  };
  for (const Case& c : cases) {
    // The call without a second argument allows contacts; the next one turns them off.
    EXPECT_EQ(isAllowedUrlScheme(QUrl(QString::fromLatin1(c.url))), c.withContacts) << c.url;
    EXPECT_EQ(isAllowedUrlScheme(QUrl(QString::fromLatin1(c.url)), false), c.withoutContacts) << c.url;
  }
}

TEST(LinkRules, ExternalToBase) {
  struct Case {
    const char* url;
    const char* base;
    bool external;
  };
  // Host and port decide, and a port left out is taken from the scheme: https without a port
  // matches an explicit 443, while http means 80 and is external. A mail address is not external.
  // The last base has no scheme, so QUrl reads it as a path without a host, and nothing can match
  // it.
  const Case cases[] = {
      {"https://chat.example.com/#narrow", "https://chat.example.com", false},
      {"https://chat.example.com:443/x", "https://chat.example.com", false},
      {"https://CHAT.example.com/x", "https://chat.example.com", false},
      {"http://chat.example.com/x", "https://chat.example.com", true},  // port 80 against 443
      {"https://chat.example.com:8443/x", "https://chat.example.com", true},
      {"https://chat.example.com:8443/x", "https://chat.example.com:8443", false},
      {"https://other.example.com/", "https://chat.example.com", true},
      {"mailto:a@chat.example.com", "https://chat.example.com", false},
      {"https://chat.example.com/", "", true},  // no base to compare with
      {"https://chat.example.com/", "chat.example.com", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isExternalToBase(QUrl(QString::fromLatin1(c.url)), QString::fromLatin1(c.base)), c.external)
        << c.url << " / " << c.base;
  }
}

TEST(LinkRules, ParseUrlWithBase) {
  struct Case {
    std::optional<const char*> text;
    const char* base;
    std::optional<const char*> expected;
  };
  // Spaces around the text are removed, and an absolute address is kept whatever the base is. A
  // relative one needs a base, so an empty base gives no result. The bracket left open in the last
  // row makes the address invalid.
  const Case cases[] = {
      {"/user_uploads/1/a.png", "https://chat.example.com", "https://chat.example.com/user_uploads/1/a.png"},
      {"  https://x.example/a  ", "https://chat.example.com", "https://x.example/a"},
      {"#narrow/stream/1", "https://chat.example.com/", "https://chat.example.com/#narrow/stream/1"},
      {"mailto:a@b.example", "", "mailto:a@b.example"},
      {"/user_uploads/1/a.png", "", std::nullopt},
      {"   ", "https://chat.example.com", std::nullopt},
      {std::nullopt, "https://chat.example.com", std::nullopt},
      {"http://[::1", "https://chat.example.com", std::nullopt},
  };
  for (const Case& c : cases) {
    // Keeps absent text apart from empty text, which a plain QString conversion would merge.
    const std::optional<QString> text = c.text ? std::optional<QString>(QString::fromLatin1(*c.text)) : std::nullopt;
    const auto url = parseUrlWithBase(text, QString::fromLatin1(c.base));
    // Stops on a mismatch, because the comparison below reads the expected value whenever a result
    // exists.
    ASSERT_EQ(url.has_value(), c.expected.has_value()) << c.text.value_or("(absent)");
    if (url) {
      EXPECT_EQ(url->toString(), QString::fromLatin1(*c.expected));
    }
  }
}

TEST(MessageTexts, ExtractMeetingLink) {
  struct Case {
    const char* html;
    const char* expected;
  };
  // Mail and phone links are passed over, and a relative address is completed with the base before
  // it is returned. An empty string means that no link fits.
  const Case cases[] = {
      {R"(<p><a href="https://meet.example.com/room-1">Join</a></p>)", "https://meet.example.com/room-1"},
      {R"(<a href="mailto:a@b.example">m</a><a href="/calls/2">c</a>)", "https://chat.example.com/calls/2"},
      {R"(<a href="">empty</a><a href="tel:1">t</a>)", ""},
      {"<p>no links</p>", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(extractMeetingLink(QString::fromLatin1(c.html), base), QString::fromLatin1(c.expected));
}

TEST(MessageTexts, GenerateMessageQuote) {
  MessageEntity message;
  message.senderFullName = QStringLiteral("Ann Lee");
  message.senderId = 42;
  message.content = QStringLiteral("hello");
  // The mention joins the sender's name and id with a bar; the rows differ only in what follows
  // this line.
  const QString head = u8("@_**Ann Lee|42** [писал/а]:\n");
  struct Case {
    std::optional<const char*> text;
    const char* fence;
    const char* body;
  };
  // The fence must be longer than those inside the quoted text, or the quote would end early.
  // Three backticks at the start of a line call for four, and five behind three spaces call for
  // six. Backticks inside a line do not count, nor do those indented by four spaces, which
  // Markdown reads as code. Without a picked text the message's own content is quoted.
  const Case cases[] = {
      {std::nullopt, "```", "hello"},
      {"picked part", "```", "picked part"},
      {"see ```inline``` here", "```", "see ```inline``` here"},
      {"```cpp\nint x;\n```", "````", "```cpp\nint x;\n```"},
      {"text\n   `````\nx\n   `````", "``````", "text\n   `````\nx\n   `````"},
      {"    ````` indented code, not a fence", "```", "    ````` indented code, not a fence"},
  };
  for (const Case& c : cases) {
    const auto text = c.text ? std::optional<QString>(QString::fromLatin1(*c.text)) : std::nullopt;
    const QString fence = QString::fromLatin1(c.fence);
    EXPECT_EQ(generateMessageQuote(message, text),
              head + fence + QStringLiteral("quote\n") + QString::fromLatin1(c.body) + QStringLiteral("\n") + fence +
                  QStringLiteral("\n"));
  }
}

TEST(MessageTexts, ExtractMessageText) {
  struct Case {
    const char* markdown;
    const char* expected;
  };
  // A link disappears together with its text, and the spaces on both sides stay, hence the double
  // space in "see  now". Lines left empty are dropped and the ends are trimmed, so the second row
  // keeps only "first" and "second". Empty brackets are not taken for a link.
  const Case cases[] = {
      {"see [the doc](https://x.example/doc) now", "see  now"},
      {"\n\n[only](a)\n\nfirst\n\n\n\nsecond\n", "first\nsecond"},
      {"[](not a link) stays", "[](not a link) stays"},
      {"  plain  ", "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(extractMessageText(QString::fromLatin1(c.markdown)), QString::fromLatin1(c.expected));
}

TEST(Versions, CompareVersions) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  // Parts are compared as numbers from left to right, with missing parts as zero. "1.10.8" against
  // "1.11" is settled by 10 and 11, so the 8 has no say; compared as text, "1.10.0" would come
  // before "1.9.9".
  const Case cases[] = {
      {"1.2.3", "1.2.3", 0},  {"1.2", "1.2.0", 0},   {"1.10.0", "1.9.9", 1},
      {"1.10.8", "1.11", -1}, {"2", "1.99.99", 1},   {"0.0.1", "0.1", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.expected) << c.a << " " << c.b;
  }
  // A part that is not a plain number throws, whether it has other characters in it or is empty,
  // as between two dots.
  EXPECT_THROW(compareVersions(QStringLiteral("8+22"), QStringLiteral("8")), FormatException);
  EXPECT_THROW(compareVersions(QStringLiteral("1..2"), QStringLiteral("1")), FormatException);
}

TEST(Lists, UnorderedEquals) {
  struct Case {
    QList<int> a;
    QList<int> b;
    bool expected;
  };
  // Repeats count: the first pair has the same length and the same distinct values, yet 1 occurs
  // twice on one side and once on the other.
  const Case cases[] = {
      {{1, 1, 2}, {1, 2, 2}, false},
      {{1, 2, 2}, {2, 1, 2}, true},
      {{}, {}, true},
      {{1, 2}, {1, 2, 2}, false},
      {{3}, {4}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(unorderedEquals(c.a, c.b), c.expected) << c.a.size();
}

TEST(Email, ValidateEmail) {
  // No value means no error message, so the address is accepted.
  const std::optional<QString> ok;
  const QString missing = QStringLiteral("Please enter your email");
  const QString invalid = QStringLiteral("Enter a valid email address");
  struct Case {
    std::optional<const char*> text;
    std::optional<QString> expected;
  };
  // Absent and empty text ask for an address, while the other refusals call it invalid. The row
  // ending in a newline matters because a regular expression closed by a plain $ also matches
  // before a final newline.
  const Case cases[] = {
      {std::nullopt, missing},
      {"", missing},
      {"ann.lee+chat-1@mail-host.example.com", ok},
      {"a_b@x.io", ok},
      {"ann@example.c", invalid},  // last label of one character
      {"ann@example", invalid},
      {"ann lee@example.com", invalid},
      {"ann@ex ample.com", invalid},
      {"ann@example.com\n", invalid},
      {"анна@example.com", invalid},
  };
  for (const Case& c : cases) {
    const auto text = c.text ? std::optional<QString>(QString::fromUtf8(*c.text)) : std::nullopt;
    EXPECT_EQ(validateEmail(text), c.expected) << c.text.value_or("(absent)");
  }
}

TEST(FileNames, ExtensionsAndImages) {
  struct Case {
    const char* name;
    const char* extension;
    bool image;
  };
  // The extension is what follows the last dot, in lower case: "archive.tar.GZ" gives "gz". No
  // dot, or nothing behind it, gives an empty extension, which is not an image.
  const Case cases[] = {
      {"archive.tar.GZ", "gz", false}, {"README", "", false},      {"name.", "", false},
      {"photo.JPG", "jpg", true},      {".hidden.webp", "webp", true}, {"vector.svg", "svg", true},
      {"movie.mp4", "mp4", false},     {"shot.heic", "heic", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extensionOf(QString::fromLatin1(c.name)), QString::fromLatin1(c.extension)) << c.name;
    EXPECT_EQ(isImageExtension(extensionOf(QString::fromLatin1(c.name))), c.image) << c.name;
  }
  // The image check itself expects lower case, so a raw extension has to go through extensionOf
  // first.
  EXPECT_FALSE(isImageExtension(QStringLiteral("PNG")));
}

/*
 * Pins down the text, address, colour, date and id conversions with tables of inputs and expected
 * results. Most tests loop over a local table and print the input with a failure, so a broken row
 * can be found without a debugger. The functions under test are called directly with no set-up,
 * and the rows do not depend on one another. Bad input is answered in different ways: with an
 * empty string, with nullopt or, for colours, with a FormatException.
 */
#include "core/utils/conversions.h"

#include "core/json/format_exception.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace {

struct TextCase {
  const char* input;
  const char* expected;
};

// nullopt and "" are different answers here: "README" has no extension at all, while "name." has
// an empty one.
struct OptTextCase {
  const char* input;
  std::optional<const char*> expected;
};

}  // namespace

// At most one suffix is removed: "/api/v1/json" loses "/json" and keeps "/api/v1". In the same way
// a double slash at the end loses one slash.
TEST(Conversions, ExtractOrganizationBaseUrl) {
  const TextCase cases[] = {
      {"https://chat.example.com", "https://chat.example.com"},
      {"  https://chat.example.com/api/v1  ", "https://chat.example.com"},
      {"https://chat.example.com/json", "https://chat.example.com"},
      {"https://chat.example.com/", "https://chat.example.com"},
      // The suffix test runs before the slash goes: only the slash is lost.
      {"https://chat.example.com/api/v1/", "https://chat.example.com/api/v1"},
      {"https://chat.example.com/api/v1/json", "https://chat.example.com/api/v1"},
      {"https://chat.example.com//", "https://chat.example.com/"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extractOrganizationBaseUrl(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
  }
}

// The name is the last segment of the link's path with percent codes decoded, so
// "/room/Daily%20Standup" gives "Daily Standup". A path that is missing or ends in a slash leaves
// that segment empty.
TEST(Conversions, ExtractMeetingName) {
  const TextCase cases[] = {
      {R"(<p><a href="https://meet.example.com/Team-Sync-42">Join</a></p>)", "Team-Sync-42"},
      {R"(<a href="https://meet.example.com/room/Daily%20Standup">x</a>)", "Daily Standup"},
      {R"(<a href="https://meet.example.com/one">1</a> <a href="https://meet.example.com/two">2</a>)", "one"},
      {R"(<a href="https://meet.example.com">no path</a>)", ""},
      {R"(<a href="https://meet.example.com/room/">trailing slash</a>)", ""},
      // An empty target is no link; the first non-empty one counts.
      {R"(<a href="">e</a><a href="https://meet.example.com/late">l</a>)", "late"},
      {R"(<a href="http://[::1">broken</a>)", ""},
      {"<p>no link at all</p>", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extractMeetingName(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
  }
}

TEST(Conversions, ExtractFileExtension) {
  const OptTextCase cases[] = {
      {"https://chat.example.com/user_uploads/2/ab/Report.PDF", "pdf"},
      {"/user_uploads/2/ab/archive.tar.gz?download=1", "gz"},
      {"/user_uploads/2/ab/video.Mp4#t=10", "mp4"},
      {"/user_uploads/2/ab/README", std::nullopt},
      {"/user_uploads/2/ab/", std::nullopt},
      {"https://chat.example.com", std::nullopt},
      {"/files/name.", ""},
      {"", std::nullopt},
      {"http://[::1", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = extractFileExtension(QString::fromUtf8(c.input));
    // Must stop the test on a mismatch: the comparison below dereferences the expected value
    // whenever a result is present.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.input;
    if (got) {
      EXPECT_EQ(*got, QString::fromUtf8(*c.expected)) << c.input;
    }
  }
}

// The last segment has to be exactly width, "x", height and a known image extension, in either
// case, with a slash before it. A query or even a trailing newline spoils the match, and
// 99999999999 is refused because it does not fit the int that QSize holds.
TEST(Conversions, ExtractDimensionsFromUrl) {
  const struct {
    const char* input;
    std::optional<QSize> expected;
  } cases[] = {
      {"/user_uploads/thumbnail/2/ab/photo.png/840x560.webp", QSize(840, 560)},
      {"https://x/1200X800.JPEG", QSize(1200, 800)},
      {"https://x/10x20.jpg", QSize(10, 20)},
      {"https://x/10x20.gif", std::nullopt},
      {"https://x/10x20.png?size=1", std::nullopt},
      {"https://x/10x20.png\n", std::nullopt},
      {"10x20.png", std::nullopt},
      {"https://x/99999999999x20.png", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extractDimensionsFromUrl(QString::fromUtf8(c.input)), c.expected) << c.input;
  }
}

// Code points become lower-case hex joined by hyphens. The variation selectors FE0E and FE0F are
// dropped, but the joiner 200D stays because it is part of the sequence: man, joiner, laptop gives
// "1f468-200d-1f4bb".
TEST(Conversions, EmojiToCode) {
  const TextCase cases[] = {
      {"\U0001F44D", "1f44d"},
      {"\u2764\uFE0F", "2764"},
      {"\U0001F1F7\U0001F1FA", "1f1f7-1f1fa"},
      {"\U0001F468\u200D\U0001F4BB", "1f468-200d-1f4bb"},
      {"\u263A\uFE0E", "263a"},
      {"#\uFE0F\u20E3", "23-20e3"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(emojiToCode(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.expected;
  }
}

// QRgb is laid out as AARRGGBB. Six digits get the opaque alpha FF in front; with eight digits the
// first two are the alpha, so "801a2b3c" is half transparent.
TEST(Conversions, ParseColor) {
  const struct {
    const char* input;
    QRgb expected;
  } cases[] = {
      {"#1A2B3C", 0xFF1A2B3C},
      {"1a2b3c", 0xFF1A2B3C},
      {"#801A2B3C", 0x801A2B3C},
      {"801a2b3c", 0x801A2B3C},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseColor(QString::fromUtf8(c.input)).rgba(), c.expected) << c.input;
  }
  // The last two have an accepted length, six characters after "#" and eight in all, but a general
  // number parser could take the sign or the "0x" as valid. Both must be refused.
  for (const char* bad : {"", "#", "#12345g", "blue!!", "#-12345", "0x123456"}) {
    EXPECT_THROW(parseColor(QString::fromUtf8(bad)), FormatException) << bad;
  }
}

// The text is encoded as UTF-8 first: the Russian sample has 11 characters but 20 bytes, which
// makes seven groups of four with one "=" of padding.
TEST(Conversions, B64) {
  const TextCase cases[] = {
      {"", ""},
      {"ab", "YWI="},
      {"https://chat.example.com", "aHR0cHM6Ly9jaGF0LmV4YW1wbGUuY29t"},
      {"Привет, мир", "0J/RgNC40LLQtdGCLCDQvNC40YA="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(b64(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
  }
}

TEST(Conversions, DateTimeFromJson) {
  EXPECT_FALSE(dateTimeFromJson(std::nullopt));
  EXPECT_FALSE(dateTimeFromJson(QString()));
  EXPECT_FALSE(dateTimeFromJson(QStringLiteral("yesterday")));
  // Has the right shape but names month 13 and day 45, so checking the pattern alone would not be
  // enough.
  EXPECT_FALSE(dateTimeFromJson(QStringLiteral("2024-13-45T00:00:00Z")));

  const QDateTime utc(QDate(2024, 5, 1), QTime(10, 15, 30), Qt::UTC);
  // Three spellings of one instant: 13:15:30 at +03:00 is 10:15:30 UTC. Milliseconds since the
  // epoch are compared, so the zone kept in the result does not matter.
  for (const char* text : {"2024-05-01T10:15:30Z", "2024-05-01T13:15:30+03:00", "2024-05-01T10:15:30.000Z"}) {
    const auto parsed = dateTimeFromJson(QString::fromUtf8(text));
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(parsed->toMSecsSinceEpoch(), utc.toMSecsSinceEpoch()) << text;
  }
  const auto withMs = dateTimeFromJson(QStringLiteral("2024-05-01T10:15:30.250Z"));
  ASSERT_TRUE(withMs);
  EXPECT_EQ(withMs->toMSecsSinceEpoch(), utc.toMSecsSinceEpoch() + 250);

  // Without a zone the time is local.
  const auto local = dateTimeFromJson(QStringLiteral("2024-05-01T10:15:30"));
  ASSERT_TRUE(local);
  EXPECT_EQ(*local, QDateTime(QDate(2024, 5, 1), QTime(10, 15, 30), Qt::LocalTime));
}

TEST(Conversions, GroupChatKeys) {
  EXPECT_EQ(GroupChatUtils::sortedUserIds({7, 3, 12}), (QList<qint64>{3, 7, 12}));
  EXPECT_EQ(GroupChatUtils::buildMembershipKey({7, 3, 12}), QStringLiteral("3-7-12"));
  EXPECT_EQ(GroupChatUtils::buildMembershipKey({}), QString());

  // The order of the ids must not change the result, so {3, 7} and {7, 3} share a number. Ids
  // wider than 32 bits are accepted too.
  const struct {
    QList<qint64> ids;
    qint64 expected;
  } cases[] = {
      {{3, 7}, 1698184425},
      {{7, 3}, 1698184425},
      {{12, 3, 7}, 2400387847},
      {{}, 1073741841},
      {{1}, 1090741876},
      {{qint64(1) << 40, 5}, 1700184424},
  };
  for (const auto& c : cases) {
    const qint64 id = GroupChatUtils::computeGroupIdFromUserIds(c.ids);
    EXPECT_EQ(id, c.expected);
    // Results lie between 2^30 and 2^30 + 2^31 - 1; the empty list lands on 2^30 + 17. The upper
    // part of that range does not fit a signed 32-bit int, as 2400387847 above shows, so the id
    // has to stay a qint64.
    EXPECT_GE(id, qint64(1) << 30);
    EXPECT_LE(id, (qint64(1) << 30) + 0x7FFFFFFF);
  }
}

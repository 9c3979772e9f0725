// Files the server hands out without authorization: the emoji list named in
// the registration answer, emoji pictures, user avatars and the organization icon.

#include "router.h"
#include "state.h"

#include <QJsonDocument>

#include <algorithm>

namespace {

// Each handler answers one GET pattern from the table at the end, and nothing is read from disk:
// the emoji list is serialized from the world state, avatars and icons are drawn as SVG text on
// each request, and emoji pictures come from PNGs embedded as base64. Handlers that need part of
// the path take it from capture group 1 of their pattern, so patterns and handlers have to change
// together. An unknown user or custom emoji id ends in a thrown 404 ApiError, while an emoji badge
// is drawn for whatever name its pattern accepts.
QByteArray jsonText(const QJsonValue& value) {
  const QByteArray inArray = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return inArray.mid(1, inArray.size() - 2);
}

// {"code_to_names": {...}} with the entries in fixture order (a QJsonObject would sort them).
void emojiList(Call& call) {
  QByteArray body = "{\"code_to_names\":{";
  bool first = true;
  for (const EmojiEntry& entry : call.state.world.emoji) {
    if (!first) body += ',';
    first = false;
    body += jsonText(entry.code) + ':' + jsonText(QJsonArray::fromStringList(entry.names));
  }
  body += "}}";
  call.raw(200, body, "application/json");
}

// The two-argument arg() fills both places in one pass, so a label that itself contains "%1" is
// not expanded again. Only the label is escaped; the color goes into the markup as it is, so
// callers pass fixed color strings.
QByteArray badge(const QString& label, const QString& color) {
  return QStringLiteral(
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" height=\"128\" viewBox=\"0 0 128 128\">"
             "<rect width=\"128\" height=\"128\" rx=\"24\" fill=\"%1\"/>"
             // Qt's SVG renderer ignores dy, so the baseline sits 0.35em below the middle.
             "<text x=\"64\" y=\"82\" text-anchor=\"middle\" font-family=\"sans-serif\" "
             "font-size=\"52\" font-weight=\"bold\" fill=\"#ffffff\">%2</text></svg>")
      .arg(color, label.toHtmlEscaped())
      .toUtf8();
}

void userAvatar(Call& call) {
  static const char* const palette[] = {"#5b7fde", "#e0803e", "#3fa37a", "#b05cc4", "#d04c5e", "#2f9bb8", "#8a8f3a", "#6d6d9e"};
  // The pattern admits digits only, so id is never negative and id % 8 stays within the eight
  // palette entries. A user keeps the same color between requests: id 10 gives index 2, "#3fa37a".
  const qint64 id = std::stoll(call.req.matches[1].str());
  const User* user = call.state.world.user(id);
  if (!user) throw ApiError(404, QStringLiteral("BAD_REQUEST"), QStringLiteral("Not Found"));
  QString initials;
  // Skipping empty parts keeps front() valid when the name has doubled or outer spaces. Words
  // after the second add nothing, so "ada  b lovelace" gives "AB", and an empty name gives a badge
  // without letters.
  for (const QString& word : user->fullName.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    if (initials.size() < 2) initials += word.front().toUpper();
  }
  call.raw(200, badge(initials, QString::fromLatin1(palette[id % 8])), "image/svg+xml");
}

void realmIcon(Call& call) {
  call.raw(200, badge(call.state.world.realm.name.left(1).toUpper(), QStringLiteral("#4a57b8")), "image/svg+xml");
}

// An emoji the organization added: a badge with its name's first letter.
void realmEmoji(Call& call) {
  // The name is not looked up in the world state, so the badge is drawn even for an emoji that is
  // not listed there.
  const QString name = QString::fromStdString(call.req.matches[1].str());
  call.raw(200, badge(name.left(1).toUpper(), QStringLiteral("#e0803e")), "image/svg+xml");
}

// Round 32×32 PNG badges for emoji pictures.
const char* const kEmojiPngs[] = {
    "iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAYAAABzenr0AAAAe0lEQVR42u3XUQ6AIAwDUE7m2TiqN8FvEkzGWlgJa+KvfTGiWykn5a1Ps1whpUswaDmEYJW7EOzyKYTlRn+BEUg5jLA+RgZgiLgbMPMmswAdwltmjQvATgIScB4g/Bhu/RDlv0ACED6QSIxkEkOpxFgusZhIrGYSy+nqfCZd4lUs2KZlAAAAAElFTkSuQmCC",
    "iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAYAAABzenr0AAAAe0lEQVR42u3XUQ6AIAwDUG7mvbiOB8VvEkzGWlgJa+KvfTGiWykn5Xlrs1whpUswaDmEYJW7EOzyKYTlRn+BEUg5jLA+RgZgiLgbMPMmswAdwltmjQvATgIScB4g/Bhu/RDlv0ACED6QSIxkEkOpxFgusZhIrGYSy+nqfFSmY32gTJC5AAAAAElFTkSuQmCC",
    "iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAYAAABzenr0AAAAe0lEQVR42u3XUQ6AIAwDUO7pYbipV8FvEkzGWlgJa+KvfTGiWykn5alvs1whpUswaDmEYJW7EOzyKYTlRn+BEUg5jLA+RgZgiLgbMPMmswAdwltmjQvATgIScB4g/Bhu/RDlv0ACED6QSIxkEkOpxFgusZhIrGYSy+nqfAM8FFz+c0eOAAAAAElFTkSuQmCC",
    "iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAYAAABzenr0AAAAe0lEQVR42u3XUQ6AIAwDUA7qITmE98JvEkzGWlgJa+KvfTGiWyknpT5vs1whpUswaDmEYJW7EOzyKYTlRn+BEUg5jLA+RgZgiLgbMPMmswAdwltmjQvATgIScB4g/Bhu/RDlv0ACED6QSIxkEkOpxFgusZhIrGYSy+nqfOdsQnxADIIqAAAAAElFTkSuQmCC",
};

// The index wraps around the four pictures, so id 6 shows the third one. It must not be negative,
// and the divisor has to follow the array's length.
QByteArray emojiPng(qint64 index) { return QByteArray::fromBase64(kEmojiPngs[index % 4]); }

// The picture of an emoji the organization added (deactivated ones keep theirs), by id.
void customEmojiImage(Call& call) {
  const QString id = QString::fromStdString(call.req.matches[1].str());
  const auto& all = call.state.world.realmEmoji;
  // Ids are compared as text, so "07" does not find an emoji whose id is "7". The pattern's limit
  // of nine digits means the later conversion to a number cannot overflow.
  if (std::none_of(all.cbegin(), all.cend(), [&](const RealmEmoji& emoji) { return emoji.id == id; })) {
    throw ApiError(404, QStringLiteral("BAD_REQUEST"), QStringLiteral("Not Found"));
  }
  call.raw(200, emojiPng(id.toLongLong()), "image/png");
}

// The server's own "zulip" emoji.
void zulipEmojiImage(Call& call) { call.raw(200, emojiPng(2), "image/png"); }

}  // namespace

void registerStaticRoutes(Router& router) {
  router.plain(Method::Get, "/user_avatars/realm/emoji/([a-z0-9_]{1,40})\\.svg", realmEmoji);
  router.plain(Method::Get, "/static/generated/emoji/emoji_api\\.json", emojiList);
  router.plain(Method::Get, "/static/generated/emoji/images/emoji/unicode/zulip\\.png", zulipEmojiImage);
  // The first number is matched but not captured, which leaves the emoji id as group 1, where
  // customEmojiImage reads it.
  router.plain(Method::Get, "/user_avatars/\\d+/emoji/images/(\\d{1,9})\\.png", customEmojiImage);
  router.plain(Method::Get, "/user_avatars/(\\d+)/avatar\\.svg", userAvatar);
  router.plain(Method::Get, "/user_avatars/realm/icon\\.svg", realmIcon);
}

// Messages: pages by narrow and anchor, one message, sending, editing and
// deleting, personal flags (by ids and by narrow), reactions and read receipts.
// Every change puts the chat server's events on the affected users' queues.

#include "live_events.h"
#include "router.h"
#include "state.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

namespace {

// The anchor the server reports for "newest" (larger than any message id).
constexpr qint64 kLargerThanMaxMessageId = 10'000'000'000'000'000;
// Bounds num_before and num_after together; an included anchor comes on top, so a window holds at
// most 5001 messages.
constexpr qint64 kMaxMessagesPerRequest = 5000;

ApiError invalidMessage() { return ApiError::badRequest(QStringLiteral("Invalid message(s)")); }

ApiError badNarrow(const QString& what) {
  return ApiError(400, QStringLiteral("BAD_NARROW"), QStringLiteral("Invalid narrow operator: %1").arg(what));
}

qint64 pathId(const Call& call, int index = 1) { return std::stoll(call.req.matches[index].str()); }

// The message with that id when the user received it.
Message& accessibleMessage(Call& call, qint64 id) {
  auto it = call.state.world.messages.find(id);
  // A missing id and a message the user did not receive get the same answer, so a caller cannot
  // tell them apart. An entry in flags is what marks a user as a receiver, and applyFlagChange
  // relies on it.
  if (it == call.state.world.messages.end() || !it->second.flags.count(call.user())) throw invalidMessage();
  return it->second;
}

QString stripHtml(const QString& html) {
  static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
  QString text = html;
  // Paragraph borders and breaks are turned into newlines before the tags are removed, because
  // afterwards nothing would mark them.
  text.replace(QStringLiteral("</p>\n<p>"), QStringLiteral("\n\n")).replace(QStringLiteral("<br>"), QStringLiteral("\n"));
  text.remove(tag);
  // The ampersand is decoded last so that nothing is decoded twice: "&amp;lt;" ends as the text
  // "&lt;", while decoding "&amp;" first would turn it into "<". The tags are already gone here,
  // so a decoded "<" is not mistaken for one.
  text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
      .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
      .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
      .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
      .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  return text.trimmed();
}

QString rawContentOf(const Message& message) {
  return message.rawContent.isEmpty() ? stripHtml(message.content) : message.rawContent;
}

// A link target the server makes a link of: http(s), mailto, or a path on this server.
bool isLinkableTarget(const QString& target) {
  // A single leading slash means a path on this server. "//host/x" names another host and fails
  // here; it has no scheme either, so the test below refuses it as well.
  if (target.startsWith(QLatin1Char('/')) && !target.startsWith(QLatin1String("//"))) return true;
  const QString scheme = QUrl(target).scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

bool isImageName(const QString& name) {
  static const QStringList extensions{"png", "jpg", "jpeg", "gif", "webp", "bmp", "heic", "heif", "svg"};
  // The text after the last dot decides, in any letter case: "a.tar.PNG" gives "png" and passes,
  // and a name without a dot is no image.
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot >= 0 && extensions.contains(name.mid(dot + 1).toLower());
}

// The preview of an uploaded image as the chat server marks it up: before feature
// level 273 the image itself; since then (server 9) a thumbnail's address and the
// original's size, without the original's type.
QString inlineImage(const World& world, const QString& target, const QString& text) {
  const QString href = target.toHtmlEscaped();
  const QString opening = QStringLiteral("<div class=\"message_inline_image\"><a href=\"%1\" title=\"%2\">")
                              .arg(href, text.toHtmlEscaped());
  const QString closing = QStringLiteral("</a></div>");
  if (world.realm.featureLevel < 273) return opening + QStringLiteral("<img src=\"%1\">").arg(href) + closing;
  // The prefix is cut off without a test, because renderParagraphs calls this only for targets
  // that start with it. "/user_uploads/2/a.png" leaves "2/a.png" and gives
  // "/user_uploads/thumbnail/2/a.png/840x560.webp".
  const QString path = target.mid(QStringLiteral("/user_uploads/").size());
  const QString thumbnail = QStringLiteral("/user_uploads/thumbnail/") + path + QStringLiteral("/840x560.webp");
  // The lookup uses the decoded path, so "a%20b.png" is sought as "a b.png". An upload that is not
  // found, or has no dimensions, keeps its preview and only loses the size attribute.
  const auto stored = world.attachments.find(QUrl::fromPercentEncoding(path.toUtf8()));
  const QString dimensions = stored == world.attachments.end() ? QString() : uploadedImageDimensions(stored->second);
  const QString size = dimensions.isEmpty() ? QString() : QStringLiteral(" data-original-dimensions=\"%1\"").arg(dimensions);
  return opening + QStringLiteral("<img%1 src=\"%2\">").arg(size, thumbnail.toHtmlEscaped()) + closing;
}

// A small Markdown subset: paragraphs, line breaks, mentions ("@**Name**",
// "@**Name|id**", silent "@_**Name**", wildcards "@**all**", "@**everyone**",
// "@**channel**") and links ("[text](target)"; an uploaded image also gets its
// inline preview after the paragraph).
QString renderParagraphs(const World& world, const QString& markdown);

// Quote fences ("```quote" … "```", or with more backticks; the closing fence is
// at least as long as the opening one) become block quotes, rendered inside as
// the rest; everything else is rendered as paragraphs.
QString renderMarkdown(const World& world, const QString& markdown) {
  static const QRegularExpression opening(QStringLiteral("^(`{3,})\\s*quote\\s*$"));
  const QStringList lines = markdown.split(QLatin1Char('\n'));
  QStringList parts;
  QStringList plain;
  // Ordinary lines collect in plain until a fence or the end. They have to be flushed before a
  // quote is appended, or text ahead of the quote would land behind it. A run of blank lines gives
  // no part.
  auto flushPlain = [&] {
    const QString text = plain.join(QLatin1Char('\n'));
    if (!text.trimmed().isEmpty()) parts << renderParagraphs(world, text);
    plain.clear();
  };
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const auto open = opening.match(lines[i].trimmed());
    if (!open.hasMatch()) {
      plain << lines[i];
      continue;
    }
    const qsizetype fence = open.capturedLength(1);
    // The pattern depends on this fence's length: after four backticks a line of three does not
    // close, so a shorter quote can stand inside a longer one.
    const QRegularExpression closing(QStringLiteral("^`{%1,}\\s*$").arg(fence));
    qsizetype end = i + 1;
    while (end < lines.size() && !closing.match(lines[end].trimmed()).hasMatch()) ++end;
    flushPlain();
    const QString inner = lines.mid(i + 1, end - i - 1).join(QLatin1Char('\n'));
    // The inside goes through renderMarkdown again, which handles nested quotes. Each level loses
    // at least its opening line, so the recursion ends.
    parts << QStringLiteral("<blockquote>\n") + renderMarkdown(world, inner) + QStringLiteral("\n</blockquote>");
    i = end;  // an unclosed fence runs to the end
  }
  flushPlain();
  return parts.join(QLatin1Char('\n'));
}

QString renderParagraphs(const World& world, const QString& markdown) {
  // One pattern finds mentions and links in a single pass: group 1 is the silent mark, 2 the name,
  // 3 the optional user id, 4 the link text and 5 the link target. The loop below tells a link by
  // group 4 and relies on these numbers.
  static const QRegularExpression token(
      QStringLiteral("@(_?)\\*\\*([^*|]+)(?:\\|(\\d+))?\\*\\*|\\[([^\\]]+)\\]\\(([^)\\s]+)\\)"));
  static const QRegularExpression blankLines(QStringLiteral("\\n\\s*\\n"));
  QStringList paragraphs;
  for (const QString& block : markdown.trimmed().split(blankLines, Qt::SkipEmptyParts)) {
    QString html;
    QStringList previews;
    qsizetype last = 0;
    auto it = token.globalMatch(block);
    while (it.hasNext()) {
      const auto match = it.next();
      // Text between two tokens is escaped here, while generated tags are added as they are.
      // Escaping the finished block instead would destroy those tags, and an unescaped stretch
      // would let message text act as markup. The next stretch begins at last.
      html += block.mid(last, match.capturedStart() - last).toHtmlEscaped();
      last = match.capturedEnd();
      if (match.capturedStart(4) >= 0) {
        const QString text = match.captured(4);
        const QString target = match.captured(5);
        if (!isLinkableTarget(target)) {
          html += match.captured(0).toHtmlEscaped();
          continue;
        }
        const QString href = target.toHtmlEscaped();
        html += QStringLiteral("<a href=\"%1\">%2</a>").arg(href, text.toHtmlEscaped());
        if (target.startsWith(QLatin1String("/user_uploads/")) && isImageName(target)) {
          previews << inlineImage(world, target, text);
        }
        continue;
      }
      const bool silent = !match.captured(1).isEmpty();
      const QString name = match.captured(2);
      QString userId;
      QString shownName = name;
      if (!match.captured(3).isEmpty()) {
        // With an id the typed name is ignored and the user's stored full name is shown. An
        // unknown id leaves userId empty and does not fall back to the name, so the token stays
        // plain text.
        if (const User* u = world.user(match.captured(3).toLongLong())) {
          userId = QString::number(u->id);
          shownName = u->fullName;
        }
      } else if (name == QLatin1String("all") || name == QLatin1String("everyone") || name == QLatin1String("channel")) {
        // The star goes into data-user-id as it is. This branch comes before the search by name,
        // so a user whose full name is "all" can be mentioned only with an id.
        userId = QStringLiteral("*");
      } else {
        for (const auto& [id, u] : world.users) {
          if (u.fullName.compare(name, Qt::CaseInsensitive) == 0) {
            userId = QString::number(id);
            shownName = u.fullName;
            break;
          }
        }
      }
      if (userId.isEmpty()) {
        html += match.captured(0).toHtmlEscaped();
        continue;
      }
      const QString cssClass = silent ? QStringLiteral("user-mention silent") : QStringLiteral("user-mention");
      const QString shown = (silent ? QString() : QStringLiteral("@")) + shownName;
      html += userId == QLatin1String("*")
                  ? QStringLiteral("<span class=\"%1\" data-user-id=\"*\">%2</span>").arg(cssClass, shown.toHtmlEscaped())
                  : QStringLiteral("<span class=\"%1\" data-user-id=\"%2\">%3</span>")
                        .arg(cssClass, userId, shown.toHtmlEscaped());
    }
    html += block.mid(last).toHtmlEscaped();
    // Breaks are inserted after the escaping, since toHtmlEscaped would turn them into visible
    // text. The newline stays behind each "<br>".
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>\n"));
    paragraphs << QStringLiteral("<p>") + html + QStringLiteral("</p>");
    paragraphs << previews;
  }
  return paragraphs.join(QLatin1Char('\n'));
}

// The user's flags of the message; a channel message from before the user subscribed
// (read from the channel's public history) is "read" and "historical", as the server has it.
QStringList userFlags(const Message& message, qint64 userId) {
  // A missing entry is not an error here: a history message counts as read, so the "first_unread"
  // anchor passes over it.
  const auto flags = message.flags.find(userId);
  if (flags != message.flags.end()) return flags->second;
  return {QStringLiteral("read"), QStringLiteral("historical")};
}

QJsonObject payloadFor(const Call& call, const Message& message, qint64 userId, bool applyMarkdown) {
  // The flags differ from user to user, so they are added to the shared payload here. Without
  // markdown the "content" it came with is overwritten by the source, and the content type is set
  // to match.
  QJsonObject payload = messagePayload(call.state.world, message, call.baseUrl());
  payload.insert(QStringLiteral("flags"), QJsonArray::fromStringList(userFlags(message, userId)));
  if (!applyMarkdown) {
    payload.insert(QStringLiteral("content"), rawContentOf(message));
    payload.insert(QStringLiteral("content_type"), QStringLiteral("text/x-markdown"));
  }
  return payload;
}

// --- narrows

qint64 userIdOperand(const World& world, const QJsonValue& value) {
  const User* user = nullptr;
  // Numbers and strings are both taken: a string that is wholly a number is an id, any other is
  // looked up as an email address. A value of another type leaves user null and ends in the
  // refusal below.
  if (value.isDouble()) user = world.user(value.toInteger());
  if (value.isString()) {
    bool isNumber = false;
    const qint64 id = value.toString().toLongLong(&isNumber);
    user = isNumber ? world.user(id) : world.userByEmail(value.toString().trimmed());
  }
  if (!user) throw badNarrow(QStringLiteral("unknown user"));
  return user->id;
}

using Predicate = std::function<bool(const Message&)>;

// Levels at which the server learnt a narrow's words; an older server does not know them.
constexpr int kDmWords = 177;
constexpr int kChannelWords = 250;
// Servers before this one refuse a "narrow" of null (only a list is taken).
constexpr int kNullNarrow = 237;
// GET "/messages" takes "message_ids" from this level on; older servers ignore it.
constexpr int kMessageIds = 300;

Predicate termPredicate(const World& world, qint64 userId, const QString& op, const QJsonValue& operand) {
  const int level = world.realm.featureLevel;
  // Words the configured feature level does not know are refused before a branch below could
  // accept them. The older words "pm-with", "stream" and "is" with "private" have no such test and
  // work at every level.
  if ((op == QLatin1String("dm") && level < kDmWords) ||
      ((op == QLatin1String("channel") || op == QLatin1String("channels")) && level < kChannelWords)) {
    throw badNarrow(QStringLiteral("unknown operator ") + op);
  }
  if (op == QLatin1String("is") && operand.toString() == QLatin1String("dm") && level < kDmWords) {
    throw badNarrow(QStringLiteral("unknown 'is' operand dm"));
  }
  if (op == QLatin1String("dm") || op == QLatin1String("pm-with")) {
    // The user is put in first, so the operand may name them or leave them out. For user 5 the
    // operands 8, [5, 8] and "5,8" all give the set {5, 8}.
    QSet<qint64> wanted{userId};
    if (operand.isArray()) {
      for (const QJsonValue& v : operand.toArray()) wanted.insert(userIdOperand(world, v));
    } else if (operand.isString() && operand.toString().contains(QLatin1Char(','))) {
      for (const QString& part : operand.toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        wanted.insert(userIdOperand(world, part));
      }
    } else {
      wanted.insert(userIdOperand(world, operand));
    }
    // Set equality demands the exact group: with {5, 8} wanted, a conversation of 5, 8 and 9 does
    // not match. Order and repeated ids make no difference.
    return [wanted](const Message& m) {
      return !m.isStream && QSet<qint64>(m.participants.begin(), m.participants.end()) == wanted;
    };
  }
  if (op == QLatin1String("channel") || op == QLatin1String("stream")) {
    const Stream* stream = operand.isDouble() ? world.stream(operand.toInteger()) : world.streamByName(operand.toString());
    if (!stream) throw badNarrow(QStringLiteral("unknown channel"));
    const qint64 streamId = stream->id;
    return [streamId](const Message& m) { return m.isStream && m.streamId == streamId; };
  }
  if (op == QLatin1String("topic") || op == QLatin1String("subject")) {
    const QString topic = operand.toString();
    return [topic](const Message& m) { return m.isStream && m.topic.compare(topic, Qt::CaseInsensitive) == 0; };
  }
  if (op == QLatin1String("sender")) {
    const qint64 senderId = userIdOperand(world, operand);
    return [senderId](const Message& m) { return m.senderId == senderId; };
  }
  if (op == QLatin1String("id")) {
    const qint64 id = operand.isDouble() ? operand.toInteger() : operand.toString().toLongLong();
    return [id](const Message& m) { return m.id == id; };
  }
  // These terms read flags through userFlags, so a message without an entry for the user counts as
  // read and is neither starred nor mentioned.
  auto flagsOf = [userId](const Message& m) { return userFlags(m, userId); };
  if (op == QLatin1String("is")) {
    const QString word = operand.toString();
    if (word == QLatin1String("dm") || word == QLatin1String("private")) return [](const Message& m) { return !m.isStream; };
    if (word == QLatin1String("unread")) {
      return [flagsOf](const Message& m) { return !flagsOf(m).contains(QStringLiteral("read")); };
    }
    if (word == QLatin1String("starred")) {
      return [flagsOf](const Message& m) { return flagsOf(m).contains(QStringLiteral("starred")); };
    }
    if (word == QLatin1String("mentioned")) {
      return [flagsOf](const Message& m) {
        const QStringList flags = flagsOf(m);
        return flags.contains(QStringLiteral("mentioned")) || flags.contains(QStringLiteral("wildcard_mentioned"));
      };
    }
    if (word == QLatin1String("resolved")) {
      return [](const Message& m) { return m.isStream && m.topic.startsWith(QStringLiteral("\u2714 ")); };
    }
    throw badNarrow(QStringLiteral("unknown 'is' operand"));
  }
  if (op == QLatin1String("has")) {
    const QString word = operand.toString();
    if (word == QLatin1String("reaction")) return [](const Message& m) { return !m.reactions.isEmpty(); };
    // The term looks for markup in the rendered content. A typed "<a " is escaped to "&lt;a " by
    // renderParagraphs, so it does not count as a link.
    if (word == QLatin1String("link")) return [](const Message& m) { return m.content.contains(QStringLiteral("<a ")); };
    if (word == QLatin1String("attachment")) {
      return [](const Message& m) { return m.content.contains(QStringLiteral("/user_uploads/")); };
    }
    if (word == QLatin1String("image")) return [](const Message& m) { return m.content.contains(QStringLiteral("<img")); };
    throw badNarrow(QStringLiteral("unknown 'has' operand"));
  }
  if (op == QLatin1String("search")) {
    const QString words = operand.toString();
    // The search runs over the text without tags, so "span" does not find every mention. The
    // operand is one phrase: "red car" does not find "car red".
    return [words](const Message& m) { return stripHtml(m.content).contains(words, Qt::CaseInsensitive); };
  }
  throw badNarrow(QStringLiteral("unknown operator"));
}

// The "narrow" parameter: a JSON array of {"operator", "operand", "negated"?} (or
// [operator, operand] pairs); absent or null selects every message.
Predicate parseNarrow(const Call& call) {
  const auto value = call.params.optJson(QStringLiteral("narrow"));
  if (value && value->isNull() && call.state.world.realm.featureLevel < kNullNarrow) {
    throw ApiError::badRequest(QStringLiteral("Bad value for 'narrow': null"));
  }
  if (!value || value->isNull()) return [](const Message&) { return true; };
  if (!value->isArray()) throw ApiError::badRequest(QStringLiteral("narrow is not a list"));
  QList<Predicate> terms;
  for (const QJsonValue& term : value->toArray()) {
    QString op;
    QJsonValue operand;
    // Only the object form can set this; a pair has no place for it. An object without an operator
    // leaves op empty, which termPredicate refuses as unknown.
    bool negated = false;
    if (term.isObject()) {
      op = term[QStringLiteral("operator")].toString();
      operand = term[QStringLiteral("operand")];
      negated = term[QStringLiteral("negated")].toBool(false);
    } else if (term.isArray() && term.toArray().size() == 2) {
      op = term.toArray().at(0).toString();
      operand = term.toArray().at(1);
    } else {
      throw ApiError::badRequest(QStringLiteral("Invalid narrow element"));
    }
    if (operand.isUndefined() || operand.isNull()) throw ApiError::badRequest(QStringLiteral("narrow element has no operand"));
    // Building the predicate resolves its users and channels once, and a bad term is refused
    // before any message is looked at.
    Predicate predicate = termPredicate(call.state.world, call.user(), op, operand);
    terms.append(negated ? Predicate([predicate](const Message& m) { return !predicate(m); }) : predicate);
  }
  // All terms must hold. For an empty list all_of gives true, so "[]" selects every message just
  // as an absent narrow does.
  return [terms](const Message& m) {
    return std::all_of(terms.begin(), terms.end(), [&](const Predicate& p) { return p(m); });
  };
}

// The channel whose whole history a narrow reads: one named by a channel term whose
// history is public to subscribers, when the user may read it (a subscriber, or anyone
// but a guest for a public channel). Messages from before the user joined come with it.
std::optional<qint64> historyChannel(const Call& call) {
  const auto value = call.params.optJson(QStringLiteral("narrow"));
  // In getMessages parseNarrow has already refused a malformed narrow, so whatever cannot be used
  // here simply means no extra history.
  if (!value || !value->isArray()) return std::nullopt;
  const World& world = call.state.world;
  for (const QJsonValue& term : value->toArray()) {
    QString op;
    QJsonValue operand;
    if (term.isObject()) {
      // A negated channel term excludes its channel, so it must not open that channel's history.
      if (term[QStringLiteral("negated")].toBool(false)) continue;
      op = term[QStringLiteral("operator")].toString();
      operand = term[QStringLiteral("operand")];
    } else if (term.isArray() && term.toArray().size() == 2) {
      op = term.toArray().at(0).toString();
      operand = term.toArray().at(1);
    }
    if (op != QLatin1String("channel") && op != QLatin1String("stream")) continue;
    // The first channel term that is not negated decides, and later ones are not looked at. The
    // result only widens what matchingMessages may read; the whole narrow still filters it.
    const Stream* stream = operand.isDouble() ? world.stream(operand.toInteger()) : world.streamByName(operand.toString());
    const User* user = world.user(call.user());
    // History is public to subscribers in the channels that are not private here.
    if (!stream || stream->inviteOnly || !user) return std::nullopt;
    if (!stream->subscribers.contains(user->id) && user->isGuest()) return std::nullopt;
    return stream->id;
  }
  return std::nullopt;
}

// The user's messages matching the narrow, ascending by id; with `history`, that
// channel's messages the user did not receive too.
QList<Message*> matchingMessages(Call& call, const Predicate& narrow, std::optional<qint64> history = std::nullopt) {
  QList<Message*> out;
  const qint64 userId = call.user();
  for (auto& [id, message] : call.state.world.messages) {
    // An entry in flags means the user received the message. With history, messages without an
    // entry come in too, so a caller that goes on to change flags must leave it out.
    const bool readable = message.flags.count(userId) || (history && message.isStream && message.streamId == *history);
    if (readable && narrow(message)) out.append(&message);
  }
  return out;
}

// A window of messages around an anchor, as "/messages" and "/messages/flags/narrow" select it.
struct Window {
  QList<Message*> messages;
  qint64 anchor = 0;
  bool foundAnchor = false;
  bool foundOldest = false;
  bool foundNewest = false;
};

qint64 nonNegative(const Call& call, const QString& name) {
  const qint64 value = call.params.integer(name);
  // A negative count must not reach selectWindow, which uses the counts as iterator offsets and
  // would step outside the list.
  if (value < 0) throw ApiError::badRequest(QStringLiteral("%1 must not be negative").arg(name));
  return value;
}

Window selectWindow(Call& call, const QList<Message*>& matching) {
  const QString anchorText = call.params.str(QStringLiteral("anchor")).trimmed();
  const bool includeAnchor = call.params.boolean(QStringLiteral("include_anchor"), true);
  const qint64 numBefore = nonNegative(call, QStringLiteral("num_before"));
  const qint64 numAfter = nonNegative(call, QStringLiteral("num_after"));
  if (numBefore + numAfter > kMaxMessagesPerRequest) {
    throw ApiError::badRequest(QStringLiteral("Too many messages requested (maximum %1).").arg(kMaxMessagesPerRequest));
  }
  Window window;
  bool anchoredLeft = false;
  bool anchoredRight = false;
  if (anchorText == QLatin1String("newest")) {
    // This anchor lies above the message ids, so both searches below end at matching.end():
    // num_before takes the newest messages and num_after finds none.
    window.anchor = kLargerThanMaxMessageId;
    anchoredRight = true;
  } else if (anchorText == QLatin1String("oldest")) {
    window.anchor = 0;
    anchoredLeft = true;
  } else if (anchorText == QLatin1String("first_unread")) {
    // Starts as "newest" and moves to the first unread message if there is one, so a narrow that
    // is fully read opens at its end. The list is ascending, so the first hit is the oldest unread
    // message.
    window.anchor = kLargerThanMaxMessageId;
    anchoredRight = true;
    for (const Message* m : matching) {
      if (!userFlags(*m, call.user()).contains(QStringLiteral("read"))) {
        window.anchor = m->id;
        anchoredRight = false;
        break;
      }
    }
  } else {
    bool ok = false;
    window.anchor = anchorText.toLongLong(&ok);
    // A numeric anchor need not belong to a message: 25 between 20 and 30 works and leaves
    // foundAnchor false.
    if (!ok || window.anchor < 0) throw ApiError::badRequest(QStringLiteral("Invalid anchor"));
  }

  // Both searches need ascending ids. For ids 10, 20, 30, 40 and anchor 20, firstAtOrAfter points
  // at 20 and firstAfter at 30, so one message lies before and two after. The iterators differ
  // exactly when the anchor itself is in the list.
  const auto firstAfter = std::upper_bound(matching.begin(), matching.end(), window.anchor,
                                           [](qint64 anchor, const Message* m) { return anchor < m->id; });
  const auto firstAtOrAfter = std::lower_bound(matching.begin(), matching.end(), window.anchor,
                                               [](const Message* m, qint64 anchor) { return m->id < anchor; });
  const qint64 beforeCount = firstAtOrAfter - matching.begin();
  const qint64 afterCount = matching.end() - firstAfter;
  // With num_before 1 and num_after 1 the same list gives 10, 20, 30. Taking the smaller of the
  // wish and the supply keeps the iterators inside the list.
  const auto beforeStart = firstAtOrAfter - std::min(beforeCount, numBefore);
  window.messages = QList<Message*>(beforeStart, firstAtOrAfter);
  // Without include_anchor the message is left out and foundAnchor stays false even when it
  // exists; it is counted neither before nor after.
  if (firstAtOrAfter != firstAfter && includeAnchor) {
    window.messages.append(*firstAtOrAfter);
    window.foundAnchor = true;
  }
  window.messages.append(QList<Message*>(firstAfter, firstAfter + std::min(afterCount, numAfter)));
  // An end is promised only when fewer messages than asked for were there.
  window.foundOldest = anchoredLeft || beforeCount < numBefore;
  // In the example with ids 10 to 40, asking for one message before 20 leaves foundOldest false
  // although 10 is the first; asking for two makes it true. An end that was itself named as the
  // anchor counts as found even with a count of zero.
  window.foundNewest = anchoredRight || afterCount < numAfter;
  return window;
}

QList<qint64> idList(const Call& call, const QString& name) {
  const QJsonValue value = call.params.json(name);
  if (!value.isArray()) throw ApiError::badRequest(QStringLiteral("%1 is not a list").arg(name));
  QList<qint64> ids;
  for (const QJsonValue& v : value.toArray()) {
    // 2.0 passes as 2. For 1.5 toInteger gives its default 0, the comparison fails and the list is
    // refused. Strings are refused even when they hold digits.
    if (!v.isDouble() || v.toDouble() != double(v.toInteger())) {
      throw ApiError::badRequest(QStringLiteral("%1 is not a list of integers").arg(name));
    }
    ids.append(v.toInteger());
  }
  return ids;
}

void getMessages(Call& call) {
  const bool applyMarkdown = call.params.boolean(QStringLiteral("apply_markdown"), true);
  call.params.boolean(QStringLiteral("client_gravatar"), true);
  call.params.boolean(QStringLiteral("include_anchor"), true);
  const Predicate narrow = parseNarrow(call);
  const qint64 userId = call.user();
  QJsonArray messages;

  if (call.params.has(QStringLiteral("message_ids")) && call.state.world.realm.featureLevel < kMessageIds) {
    // Unknown to this server: ignored, and the window needs its anchor.
    if (!call.params.has(QStringLiteral("anchor"))) throw ApiError::badRequest(QStringLiteral("Missing 'anchor' argument."));
  } else if (call.params.has(QStringLiteral("message_ids"))) {
    for (const char* range : {"anchor", "num_before", "num_after"}) {
      if (call.params.has(QString::fromLatin1(range))) {
        throw ApiError::badRequest(
            QStringLiteral("Unsupported parameter combination: message_ids with %1").arg(QString::fromLatin1(range)));
      }
    }
    // The ids are sorted and repeats dropped, so [7, 3, 7] is answered as 3, 7, in the ascending
    // order the window also has.
    QList<qint64> ids = idList(call, QStringLiteral("message_ids"));
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (qint64 id : ids) {
      const auto it = call.state.world.messages.find(id);
      // Ids that are unknown, not received or outside the narrow are passed over without an error.
      // Channel history is not consulted on this path.
      if (it == call.state.world.messages.end() || !it->second.flags.count(userId) || !narrow(it->second)) continue;
      messages.append(payloadFor(call, it->second, userId, applyMarkdown));
    }
    call.success(QJsonObject{{QStringLiteral("messages"), messages},
                             {QStringLiteral("found_anchor"), false},
                             {QStringLiteral("found_oldest"), false},
                             {QStringLiteral("found_newest"), false},
                             {QStringLiteral("history_limited"), false}});
    return;
  }

  // The history channel widens the candidates, the narrow filters them and selectWindow cuts the
  // answer out of what is left.
  const Window window = selectWindow(call, matchingMessages(call, narrow, historyChannel(call)));
  for (const Message* m : window.messages) messages.append(payloadFor(call, *m, userId, applyMarkdown));
  call.success(QJsonObject{{QStringLiteral("messages"), messages},
                           {QStringLiteral("anchor"), window.anchor},
                           {QStringLiteral("found_anchor"), window.foundAnchor},
                           {QStringLiteral("found_oldest"), window.foundOldest},
                           {QStringLiteral("found_newest"), window.foundNewest},
                           {QStringLiteral("history_limited"), false}});
}

// --- sending

MessageTarget targetOf(const Call& call, const QString& type) {
  const World& world = call.state.world;
  const QString to = call.params.str(QStringLiteral("to")).trimmed();
  QJsonValue parsed;
  {
    QJsonParseError error{};
    // Brackets around the text let one parse handle every form: 5 becomes a number, "general" in
    // quotes a string and [5,6] a list. A bare word fails to parse and 5,6 gives two elements, so
    // both are kept as plain text.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + to.toUtf8() + "]", &error);
    parsed = error.error == QJsonParseError::NoError && doc.array().size() == 1 ? doc.array().first() : QJsonValue(to);
  }
  MessageTarget target;
  if (type == QLatin1String("stream") || type == QLatin1String("channel")) {
    if (parsed.isArray()) {
      if (parsed.toArray().size() != 1) throw ApiError::badRequest(QStringLiteral("Expected exactly one channel"));
      parsed = parsed.toArray().first();
    }
    const Stream* stream = parsed.isDouble() ? world.stream(parsed.toInteger()) : world.streamByName(parsed.toString());
    if (!stream) {
      throw ApiError(400, QStringLiteral("STREAM_DOES_NOT_EXIST"),
                     QStringLiteral("Channel '%1' does not exist").arg(to));
    }
    target.streamId = stream->id;
    const auto topic = call.params.optStr(QStringLiteral("topic"));
    if (!topic || topic->trimmed().isEmpty()) throw ApiError::badRequest(QStringLiteral("Missing topic"));
    target.topic = topic->trimmed();
    return target;
  }
  if (type == QLatin1String("private") || type == QLatin1String("direct")) {
    target.isStream = false;
    QJsonArray recipients;
    if (parsed.isArray()) {
      recipients = parsed.toArray();
    } else {
      // Anything but a JSON list is split at commas, so 5,6 gives two entries and a lone 5 gives
      // one. They are strings here, and the loop below reads them as ids.
      for (const QString& part : to.split(QLatin1Char(','), Qt::SkipEmptyParts)) recipients.append(part.trimmed());
    }
    for (const QJsonValue& v : recipients) {
      const User* user = nullptr;
      bool isId = false;
      // For a JSON number toLongLong is not called and isId stays false, which is why the next
      // test asks for isDouble as well.
      const qint64 id = v.isDouble() ? v.toInteger() : v.toString().toLongLong(&isId);
      if (v.isDouble() || isId) {
        user = world.user(id);
      } else {
        user = world.userByEmail(v.toString());
      }
      if (!user) throw ApiError::badRequest(QStringLiteral("Invalid user ID %1").arg(v.isDouble() ? QString::number(v.toInteger()) : v.toString()));
      target.userIds.append(user->id);
    }
    if (target.userIds.isEmpty()) throw ApiError::badRequest(QStringLiteral("Message must have recipients"));
    return target;
  }
  throw ApiError::badRequest(QStringLiteral("Invalid message type"));
}

void sendMessage(Call& call) {
  const QString type = call.params.str(QStringLiteral("type"));
  // "direct" came at level 174, "channel" at 248.
  const int level = call.state.world.realm.featureLevel;
  // The check stands here because targetOf takes the newer words at any level. injectMessages has
  // no such check and accepts them on an old level too.
  if ((type == QLatin1String("direct") && level < 174) || (type == QLatin1String("channel") && level < 248)) {
    throw ApiError::badRequest(QStringLiteral("Invalid message type"));
  }
  const MessageTarget target = targetOf(call, type);
  const QString content = call.params.str(QStringLiteral("content"));
  if (content.trimmed().isEmpty()) throw ApiError::badRequest(QStringLiteral("Message must not be empty"));
  const bool readBySender = call.params.boolean(QStringLiteral("read_by_sender"), true);
  // Local echo: the sender's queue gets the client's own id of the message back.
  const auto queueId = call.params.optStr(QStringLiteral("queue_id"));
  const auto localId = call.params.optStr(QStringLiteral("local_id"));
  if (queueId && !localId) throw ApiError::badRequest(QStringLiteral("Missing 'local_id' argument"));
  if (localId && !queueId) throw ApiError::badRequest(QStringLiteral("Missing 'queue_id' argument"));
  World& world = call.state.world;
  Message* message = nullptr;
  try {
    // The parameters are read and checked before this line, so a request refused above has stored
    // nothing. The text of an std::invalid_argument becomes the client's error message.
    message = &world.addMessage(call.user(), target, renderMarkdown(world, content), QDateTime::currentSecsSinceEpoch());
  } catch (const std::invalid_argument& e) {
    throw ApiError::badRequest(QString::fromUtf8(e.what()));
  }
  // addMessage was given only the rendered HTML, so the source and the isMeMessage mark are set
  // afterwards, and before deliverMessage hands the message on.
  message->rawContent = content;
  message->isMeMessage = Message::isMeContent(content);
  // Removed before the delivery, so that deliverMessage works with the sender's final flags.
  if (!readBySender) message->flags[call.user()].removeAll(QStringLiteral("read"));
  std::optional<std::pair<QString, QString>> echo;
  if (queueId && localId) echo.emplace(*queueId, *localId);
  call.state.deliverMessage(*message, call.baseUrl(), echo);
  call.success(QJsonObject{{QStringLiteral("id"), message->id}});
}

// Stores `count` messages at once (tests build long conversations with it); the
// content's "{n}" becomes the message's number, 1 to count.
void injectMessages(Call& call) {
  World& world = call.state.world;
  const User* sender = world.userByEmail(call.params.str(QStringLiteral("sender")));
  if (!sender) throw ApiError::badRequest(QStringLiteral("Unknown sender"));
  const MessageTarget target = targetOf(call, call.params.str(QStringLiteral("type")));
  const qint64 count = call.params.integer(QStringLiteral("count"));
  if (count < 1 || count > 20000) throw ApiError::badRequest(QStringLiteral("count must be 1 to 20000"));
  const QString content = call.params.optStr(QStringLiteral("content")).value_or(QStringLiteral("<p>Message {n}</p>"));
  // By default the run ends now: with count 3 the start is now minus 3, and the messages get now
  // minus 2, now minus 1 and now. A given timestamp of 1000 gives 1001, 1002 and 1003.
  const qint64 start = call.params.optInteger(QStringLiteral("timestamp")).value_or(QDateTime::currentSecsSinceEpoch() - count);
  QJsonArray ids;
  for (qint64 n = 1; n <= count; ++n) {
    // A copy of the content is changed each time, so the marker is still there for the next
    // number. The text is passed on without renderMarkdown, so it is expected to be HTML already,
    // as the default is.
    Message& message = world.addMessage(sender->id, target, QString(content).replace(QStringLiteral("{n}"), QString::number(n)),
                                        start + n);
    call.state.deliverMessage(message, call.baseUrl());
    ids.append(message.id);
  }
  call.success(QJsonObject{{QStringLiteral("ids"), ids}});
}

// --- one message

void getMessage(Call& call) {
  const Message& message = accessibleMessage(call, pathId(call));
  const bool applyMarkdown = call.params.boolean(QStringLiteral("apply_markdown"), true);
  call.success(QJsonObject{{QStringLiteral("message"), payloadFor(call, message, call.user(), applyMarkdown)},
                           {QStringLiteral("raw_content"), rawContentOf(message)}});
}

void updateMessage(Call& call) {
  // The reference is writable and the changes below go straight into the world. The checks
  // therefore all come first, and a refused request leaves the message as it was.
  Message& message = accessibleMessage(call, pathId(call));
  World& world = call.state.world;
  const User* editor = world.user(call.user());
  const auto content = call.params.optStr(QStringLiteral("content"));
  const auto topic = call.params.optStr(QStringLiteral("topic"));
  const auto streamId = call.params.optInteger(QStringLiteral("stream_id"));
  const QString propagateMode = call.params.optStr(QStringLiteral("propagate_mode")).value_or(QStringLiteral("change_one"));
  if (!content && !topic && !streamId) throw ApiError::badRequest(QStringLiteral("Nothing to change"));
  if (propagateMode != u"change_one" && propagateMode != u"change_later" && propagateMode != u"change_all") {
    throw ApiError::badRequest(QStringLiteral("Invalid propagate_mode"));
  }
  if (content && message.senderId != editor->id) {
    throw ApiError::badRequest(QStringLiteral("You don't have permission to edit this message"));
  }
  const bool moves = topic || streamId;
  // Moving is open to the sender and to admins, but only for channel messages, while the text
  // belongs to the sender alone. A request that changes both has to pass both tests.
  if (moves && (!message.isStream || (message.senderId != editor->id && !editor->isAdmin()))) {
    throw ApiError::badRequest(QStringLiteral("You don't have permission to edit this message"));
  }
  if (topic && topic->trimmed().isEmpty()) throw ApiError::badRequest(QStringLiteral("Topic can't be empty!"));
  const Stream* target = streamId ? world.stream(*streamId) : nullptr;
  if (streamId && !target) throw ApiError::badRequest(QStringLiteral("Invalid channel ID"));
  // A channel or topic equal to the present one counts as no move. Letter case matters in this
  // comparison, so going from "Lunch" to "lunch" is a change of topic.
  const bool newStream = streamId && *streamId != message.streamId;
  const bool newTopic = topic && topic->trimmed() != message.topic;

  // The messages a move takes: this one, the later ones or the whole topic.
  QList<qint64> moved{message.id};
  if (moves && propagateMode != u"change_one") {
    // The ids are collected before anything changes, because the comparison needs the old channel
    // and topic. If messages 3, 7 and 9 share a topic and 7 is edited, change_later takes 7 and 9
    // and change_all takes all three. Letter case is ignored here.
    moved.clear();
    for (const auto& [id, other] : world.messages) {
      if (!other.isStream || other.streamId != message.streamId ||
          other.topic.compare(message.topic, Qt::CaseInsensitive) != 0) {
        continue;
      }
      if (propagateMode == u"change_all" || id >= message.id) moved.append(id);
    }
  }

  const qint64 editTime = QDateTime::currentSecsSinceEpoch();
  QJsonObject event{{QStringLiteral("type"), QStringLiteral("update_message")},
                    {QStringLiteral("user_id"), editor->id},
                    {QStringLiteral("edit_timestamp"), editTime},
                    {QStringLiteral("message_id"), message.id},
                    {QStringLiteral("rendering_only"), false}};
  if (message.isStream) {
    const Stream* stream = world.stream(message.streamId);
    event.insert(QStringLiteral("stream_id"), message.streamId);
    event.insert(QStringLiteral("stream_name"), stream ? stream->name : QString());
  }
  if (content) {
    const QString rendered = renderMarkdown(world, *content);
    // The old text has to go into the event before message.content and message.rawContent are
    // overwritten below.
    event.insert(QStringLiteral("orig_content"), rawContentOf(message));
    event.insert(QStringLiteral("orig_rendered_content"), message.content);
    event.insert(QStringLiteral("content"), *content);
    event.insert(QStringLiteral("rendered_content"), rendered);
    message.isMeMessage = Message::isMeContent(*content);
    event.insert(QStringLiteral("is_me_message"), message.isMeMessage);
    message.content = rendered;
    message.rawContent = *content;
    // Set only for a change of text; a move alone leaves this time as it is.
    message.lastEditTimestamp = editTime;
  }
  if (newStream || newTopic) {
    event.insert(QStringLiteral("orig_subject"), message.topic);
    event.insert(QStringLiteral("propagate_mode"), propagateMode);
    // "subject" only when the topic changes; "new_stream_id" only when the channel does.
    if (newTopic) {
      event.insert(QStringLiteral("subject"), topic->trimmed());
      event.insert(QStringLiteral("topic_links"), QJsonArray());
    }
    if (newStream) event.insert(QStringLiteral("new_stream_id"), *streamId);
  } else {
    // Only the text changed, or the given topic and channel equal the present ones: whatever list
    // was collected for the propagate mode shrinks back to this message.
    moved = {message.id};
  }
  QJsonArray ids;
  std::map<qint64, bool> receivers;
  for (qint64 id : moved) {
    ids.append(id);
    Message& each = world.messages.at(id);
    // The edited message is itself among these, so message.topic changes here too. The event took
    // its orig_subject earlier for that reason.
    if (newTopic) each.topic = topic->trimmed();
    if (newStream) {
      each.streamId = *streamId;
      // Both ids describe the channel and have to change together. newStream implies a given
      // stream_id, and the check above made sure that target is set.
      each.recipientId = target->recipientId;
    }
    // The map serves as a set: a user who received several of the moved messages gets one event,
    // not one for each.
    for (const auto& entry : each.flags) receivers[entry.first] = true;
  }
  event.insert(QStringLiteral("message_ids"), ids);
  for (const auto& entry : receivers) {
    // Each user gets a copy with their own flags of the edited message. A user who received only
    // other moved messages has no entry there and gets an empty list.
    QJsonObject own = event;
    const auto flags = message.flags.find(entry.first);
    own.insert(QStringLiteral("flags"),
               QJsonArray::fromStringList(flags != message.flags.end() ? flags->second : QStringList()));
    call.state.pushToUser(entry.first, own);
  }
  call.success(QJsonObject{{QStringLiteral("detached_uploads"), QJsonArray()}});
}

void deleteMessage(Call& call) {
  const Message& message = accessibleMessage(call, pathId(call));
  const User* user = call.state.world.user(call.user());
  // An admin may delete other people's messages, but accessibleMessage has already demanded that
  // the admin received this one.
  if (message.senderId != user->id && !user->isAdmin()) {
    throw ApiError::badRequest(QStringLiteral("You don't have permission to delete this message"));
  }
  sendMessageDeletion(call.state, message.id);
  call.success();
}

// --- flags

const QStringList kEditableFlags{QStringLiteral("read"), QStringLiteral("starred"), QStringLiteral("collapsed")};
// Wider than the editable list, so that the refusals differ: "mentioned" is known but not
// editable, while a misspelt flag is invalid.
const QStringList kKnownFlags{QStringLiteral("read"),       QStringLiteral("starred"),
                              QStringLiteral("collapsed"),  QStringLiteral("mentioned"),
                              QStringLiteral("wildcard_mentioned"), QStringLiteral("has_alert_word"),
                              QStringLiteral("historical")};

struct FlagChange {
  QString op;
  QString flag;
};

FlagChange flagChangeOf(const Call& call) {
  FlagChange change{call.params.str(QStringLiteral("op")), call.params.str(QStringLiteral("flag"))};
  if (change.op != QLatin1String("add") && change.op != QLatin1String("remove")) {
    throw ApiError::badRequest(QStringLiteral("Invalid message flag operation: '%1'").arg(change.op));
  }
  if (!kKnownFlags.contains(change.flag)) throw ApiError::badRequest(QStringLiteral("Invalid flag: '%1'").arg(change.flag));
  if (!kEditableFlags.contains(change.flag)) {
    throw ApiError::badRequest(QStringLiteral("Flag not editable: '%1'").arg(change.flag));
  }
  return change;
}

// Applies the change to the user's flags of each message and tells the user's
// queues; gives the ids that changed.
QList<qint64> applyFlagChange(Call& call, const QList<Message*>& messages, const FlagChange& change) {
  const qint64 userId = call.user();
  const bool add = change.op == QLatin1String("add");
  QList<qint64> ids;
  QList<qint64> changed;
  for (const Message* message : messages) {
    ids.append(message->id);
    // Keeps the ids whose state differs from the wanted one: adding "starred" to 1, which has it,
    // and 2, which does not, yields only 2. This has to be worked out before sendMessageFlags is
    // called. The at() needs an entry for the user, so callers must pass only messages the user
    // received.
    if (message->flags.at(userId).contains(change.flag) != add) changed.append(message->id);
  }
  // The ids that already had the wanted state are passed on as well; only the returned list leaves
  // them out.
  sendMessageFlags(call.state, userId, add, change.flag, ids, false);
  return changed;
}

void updateFlags(Call& call) {
  const QList<qint64> ids = idList(call, QStringLiteral("messages"));
  const FlagChange change = flagChangeOf(call);
  QList<Message*> messages;
  // Every id is resolved before the change, so one bad id refuses the whole request and no flag is
  // touched.
  for (qint64 id : ids) messages.append(&accessibleMessage(call, id));
  const QList<qint64> changed = applyFlagChange(call, messages, change);
  QJsonArray answer;
  for (qint64 id : changed) answer.append(id);
  call.success(QJsonObject{{QStringLiteral("messages"), answer},
                           {QStringLiteral("ignored_because_not_subscribed_channels"), QJsonArray()}});
}

void updateFlagsForNarrow(Call& call) {
  const FlagChange change = flagChangeOf(call);
  // Unlike in getMessages, no history channel is passed, since applyFlagChange needs a flags entry
  // in every message. The window is cut by the same rules, so a long narrow is worked through in
  // several requests.
  const Window window = selectWindow(call, matchingMessages(call, parseNarrow(call)));
  const QList<qint64> changed = applyFlagChange(call, window.messages, change);
  const QJsonValue none(QJsonValue::Null);
  call.success(QJsonObject{
      {QStringLiteral("processed_count"), qint64(window.messages.size())},
      {QStringLiteral("updated_count"), qint64(changed.size())},
      {QStringLiteral("first_processed_id"), window.messages.isEmpty() ? none : QJsonValue(window.messages.first()->id)},
      {QStringLiteral("last_processed_id"), window.messages.isEmpty() ? none : QJsonValue(window.messages.last()->id)},
      {QStringLiteral("found_oldest"), window.foundOldest},
      {QStringLiteral("found_newest"), window.foundNewest},
      {QStringLiteral("ignored_because_not_subscribed_channels"), QJsonArray()}});
}

// --- reactions

// Every emoji of Unicode's list by its name in lower case with "_" for spaces
// ("grinning_face"), as clients name the emoji they show; codes as the server
// writes them (lower-case hexadecimal joined by "-", without "fe0f").
const QHash<QString, QString>& unicodeEmojiCodes() {
  // The table is built on first use and kept while the program runs. If the file cannot be opened,
  // the empty table is kept as well, and names then resolve only through the world's own lists.
  static const QHash<QString, QString> codes = [] {
    QHash<QString, QString> out;
    QFile file(QStringLiteral(TAVREL_DEVSERVER_EMOJI_TEST));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return out;
    // Group 1 takes the code points and group 2 the name behind the emoji and its version. A
    // fully-qualified line with 1F600, E1.0 and "grinning face" gives "grinning_face" and "1f600";
    // lines with another status do not match.
    static const QRegularExpression line(QStringLiteral(R"(^([0-9A-Fa-f ]+?)\s*;\s*fully-qualified\s*#\s*\S+\s+E\d+\.\d+\s+(.+?)\s*$)"));
    while (!file.atEnd()) {
      const QRegularExpressionMatch match = line.match(QString::fromUtf8(file.readLine()));
      if (!match.hasMatch()) continue;
      QStringList points = match.captured(1).toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
      // "2764 FE0F" thus becomes "2764", and "1F44B 1F3FB" becomes "1f44b-1f3fb".
      points.removeAll(QStringLiteral("fe0f"));
      QString name = match.captured(2).trimmed().toLower();
      name.replace(QLatin1Char(' '), QLatin1Char('_'));
      if (!out.contains(name)) out.insert(name, points.join(QLatin1Char('-')));
    }
    return out;
  }();
  return codes;
}

const QSet<QString>& unicodeEmojiCodeSet() {
  // The codes of the same table as a set, so that checkEmojiRequest can test a code without
  // walking through the names.
  static const QSet<QString> codes = [] {
    QSet<QString> out;
    for (const QString& code : unicodeEmojiCodes()) out.insert(code);
    return out;
  }();
  return codes;
}

const QString kUnicodeEmoji = QStringLiteral("unicode_emoji");
const QString kZulipExtraEmoji = QStringLiteral("zulip_extra_emoji");
const QString kZulip = QStringLiteral("zulip");

struct EmojiData {
  QString code;
  QString type;
};

// What a name stands for, as the chat server looks it up: the organization's active
// emoji, its own "zulip", then the server's emoji list (the fixture's), then Unicode's names.
std::optional<EmojiData> emojiDataOf(const World& world, const QString& name) {
  // The order of the lookups is the rule: an active custom emoji hides a built-in one of the same
  // name, and a deactivated one is passed over, so the built-in one shows again.
  for (const RealmEmoji& emoji : world.realmEmoji) {
    if (!emoji.deactivated && emoji.name == name) return EmojiData{emoji.id, QStringLiteral("realm_emoji")};
  }
  if (name == kZulip) return EmojiData{kZulip, kZulipExtraEmoji};
  for (const EmojiEntry& entry : world.emoji) {
    if (entry.names.contains(name)) return EmojiData{entry.code, kUnicodeEmoji};
  }
  const auto it = unicodeEmojiCodes().constFind(name);
  if (it != unicodeEmojiCodes().cend()) return EmojiData{*it, kUnicodeEmoji};
  return std::nullopt;
}

EmojiData emojiDataOrRefuse(const World& world, const QString& name) {
  if (auto data = emojiDataOf(world, name)) return *data;
  throw ApiError::badRequest(QStringLiteral("Emoji '%1' does not exist").arg(name));
}

// Whether a new reaction's name, code and type agree, in the chat server's words when not.
void checkEmojiRequest(const World& world, const QString& name, const QString& code, const QString& type) {
  if (type == kUnicodeEmoji) {
    // The code may come from the fixture's list or from Unicode's. It is tested before the name,
    // so an unknown code is reported as such even when the name is wrong too.
    const bool listed = std::any_of(world.emoji.cbegin(), world.emoji.cend(),
                                    [&](const EmojiEntry& entry) { return entry.code == code; });
    if (!listed && !unicodeEmojiCodeSet().contains(code)) throw ApiError::badRequest(QStringLiteral("Invalid emoji code."));
    // The name has to lead back to the same code and type. A name taken by an active custom emoji
    // resolves to "realm_emoji" and is therefore refused here.
    const auto named = emojiDataOf(world, name);
    if (!named || named->type != kUnicodeEmoji || named->code != code) {
      throw ApiError::badRequest(QStringLiteral("Invalid emoji name."));
    }
  } else if (type == kZulipExtraEmoji) {
    if (code != kZulip) throw ApiError::badRequest(QStringLiteral("Invalid emoji code."));
    if (name != code) throw ApiError::badRequest(QStringLiteral("Invalid emoji name."));
  } else if (type == QStringLiteral("realm_emoji")) {
    // The search goes by id and includes deactivated emoji, so these get a refusal of their own. A
    // wrong name is reported before the deactivation.
    const auto it = std::find_if(world.realmEmoji.cbegin(), world.realmEmoji.cend(),
                                 [&](const RealmEmoji& emoji) { return emoji.id == code; });
    if (it == world.realmEmoji.cend()) throw ApiError::badRequest(QStringLiteral("Invalid custom emoji."));
    if (it->name != name) throw ApiError::badRequest(QStringLiteral("Invalid custom emoji name."));
    if (it->deactivated) throw ApiError::badRequest(QStringLiteral("This custom emoji has been deactivated."));
  } else {
    throw ApiError::badRequest(QStringLiteral("Invalid emoji type."));
  }
}

// The reaction change through the shared event path; its refusals in the chat server's words.
void changeReaction(Call& call, const Message& message, bool add, const QString& name, const QString& code,
                    const QString& type) {
  try {
    // Any std::invalid_argument from this call is answered by the direction of the change alone,
    // so the callers check name, code and type beforehand where that matters.
    sendReaction(call.state, message.id, call.user(), add, name, code, type);
  } catch (const std::invalid_argument&) {
    if (add) throw ApiError(400, QStringLiteral("REACTION_ALREADY_EXISTS"), QStringLiteral("Reaction already exists."));
    throw ApiError(400, QStringLiteral("REACTION_DOES_NOT_EXIST"), QStringLiteral("Reaction doesn't exist."));
  }
}

void addReaction(Call& call) {
  const Message& message = accessibleMessage(call, pathId(call));
  const World& world = call.state.world;
  QString name = call.params.str(QStringLiteral("emoji_name"));
  auto code = call.params.optStr(QStringLiteral("emoji_code"));
  auto type = call.params.optStr(QStringLiteral("reaction_type"));
  // Only missing parts are filled in from the name; a code or type the client sent is kept. When
  // both are sent, the name is not looked up here.
  if (!code || !type) {
    const EmojiData data = emojiDataOrRefuse(world, name);
    if (!code) code = data.code;
    if (!type) type = data.type;
  }
  // With someone else's reaction of the same emoji this one is a vote for it, under its name.
  bool mine = false;
  std::optional<QString> votedName;
  // Sameness goes by code and type, not by name, as two names can mean one emoji. The first stored
  // reaction gives the name, so later votes stay under it.
  for (const QJsonValue& r : message.reactions) {
    const QJsonObject existing = r.toObject();
    if (existing[QStringLiteral("emoji_code")].toString() != *code ||
        existing[QStringLiteral("reaction_type")].toString() != *type) {
      continue;
    }
    if (existing[QStringLiteral("user_id")].toInteger() == call.user()) mine = true;
    if (!votedName) votedName = existing[QStringLiteral("emoji_name")].toString();
  }
  // A vote skips checkEmojiRequest, so a client that sends code and type can still join a reaction
  // whose custom emoji has since been deactivated. The user's own repeated reaction skips both
  // steps and is left for changeReaction to refuse.
  if (!mine) {
    if (votedName) name = *votedName;
    else checkEmojiRequest(world, name, *code, *type);
  }
  changeReaction(call, message, true, name, *code, *type);
  call.success();
}

void removeReaction(Call& call) {
  const Message& message = accessibleMessage(call, pathId(call));
  const auto name = call.params.optStr(QStringLiteral("emoji_name"));
  auto code = call.params.optStr(QStringLiteral("emoji_code"));
  if (!name && !code) {
    throw ApiError::badRequest(
        QStringLiteral("At least one of the following arguments must be present: emoji_name, emoji_code"));
  }
  // With a code given the name is not looked up at all, so a reaction whose name no longer
  // resolves can still be removed by its code.
  if (!code) code = emojiDataOrRefuse(call.state.world, *name).code;
  const QString type = call.params.optStr(QStringLiteral("reaction_type")).value_or(kUnicodeEmoji);
  // The stored reaction's name, which the event repeats.
  QString storedName = name.value_or(QString());
  // Only the user's own reaction counts. If none matches, storedName keeps the request's name or
  // stays empty, and the refusal is left to changeReaction.
  for (const QJsonValue& r : message.reactions) {
    const QJsonObject existing = r.toObject();
    if (existing[QStringLiteral("user_id")].toInteger() == call.user() &&
        existing[QStringLiteral("emoji_code")].toString() == *code &&
        existing[QStringLiteral("reaction_type")].toString() == type) {
      storedName = existing[QStringLiteral("emoji_name")].toString();
    }
  }
  changeReaction(call, message, false, storedName, *code, type);
  call.success();
}

// --- read receipts

void readReceipts(Call& call) {
  const Message& message = accessibleMessage(call, pathId(call));
  QJsonArray readers;
  // The sender is left out even when the message is marked read for them. Users who see the
  // message only through channel history have no entry and do not appear.
  for (const auto& [userId, flags] : message.flags) {
    if (userId != message.senderId && flags.contains(QStringLiteral("read"))) readers.append(userId);
  }
  call.success(QJsonObject{{QStringLiteral("user_ids"), readers}});
}

}  // namespace

void registerMessageRoutes(Router& router) {
  router.api(Method::Get, "/messages", getMessages);
  router.api(Method::Post, "/messages", sendMessage);
  router.api(Method::Post, "/messages/flags", updateFlags);
  router.api(Method::Post, "/messages/flags/narrow", updateFlagsForNarrow);
  // The digit patterns cannot match "flags", so the fixed paths above do not collide with them.
  // pathId relies on the first group holding the id, so a new route for one message has to capture
  // it there too.
  router.api(Method::Get, "/messages/(\\d+)", getMessage);
  router.api(Method::Patch, "/messages/(\\d+)", updateMessage);
  router.api(Method::Delete, "/messages/(\\d+)", deleteMessage);
  router.api(Method::Post, "/messages/(\\d+)/reactions", addReaction);
  router.api(Method::Delete, "/messages/(\\d+)/reactions", removeReaction);
  router.api(Method::Get, "/messages/(\\d+)/read_receipts", readReceipts);
  // This is a control route and not an api one: injectMessages takes the sender from a parameter
  // and does not use call.user().
  router.control(Method::Post, "/messages/bulk", injectMessages);
}

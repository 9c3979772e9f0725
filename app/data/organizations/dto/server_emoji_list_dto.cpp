/*
 * Converts the server's emoji map between JSON, a DTO and a domain entity while keeping the order
 * in which the entries were written. QJsonObject sorts its keys, so fromJson reads the body twice:
 * JsonReader supplies the values, and a small scanner walks the same bytes for the key order. The
 * scanner relies on the text being well formed, which is why the parse comes first. The DTO holds
 * a list of pairs, and toJson and toEntity follow that list.
 */
#include "data/organizations/dto/server_emoji_list_dto.h"

#include "core/json/json_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// Walks well-formed JSON text (already checked by QJsonDocument) to find the
// keys of one member object of the top-level object in document order;
// QJsonObject sorts its keys.
class KeyOrderScanner {
public:
  // Keeps a reference, so the text must outlive the scanner. The position is not reset, so one
  // scanner serves one search.
  explicit KeyOrderScanner(const QByteArray& text) : s_(text) {}

  // The keys of the object under `member` (its last occurrence), first occurrences first.
  QStringList memberObjectKeys(const QString& member) {
    QStringList keys;
    skipSpace();
    if (!take('{')) return keys;
    // For {"a":1,"m":{"2":[],"10":[]}} and member "m" this skips the value of "a" and returns "2",
    // "10"; a QJsonObject would give "10", "2". The comma is optional in the loop because none
    // stands before the first key.
    for (skipSpace(); i_ < s_.size() && !take('}'); skipSpace()) {
      take(',');
      skipSpace();
      const QString key = string();
      skipSpace();
      take(':');
      skipSpace();
      if (key == member && peek() == '{') {
        // Assigned rather than appended, so a repeated member replaces the keys found earlier.
        keys = objectKeys();
      } else {
        skipValue();
      }
    }
    return keys;
  }

private:
  // The zero byte stands for the end of the text, so take fails there without a separate check.
  char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  bool take(char c) {
    if (peek() != c) return false;
    ++i_;
    return true;
  }
  void skipSpace() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }

  QStringList objectKeys() {
    QStringList keys;
    take('{');
    for (skipSpace(); i_ < s_.size() && !take('}'); skipSpace()) {
      take(',');
      skipSpace();
      const QString key = string();
      if (!keys.contains(key)) keys.append(key);
      skipSpace();
      take(':');
      skipSpace();
      skipValue();
    }
    return keys;
  }

  // Reads a string token and decodes it the way QJsonDocument does.
  QString string() {
    const qsizetype start = i_;
    skipString();
    // The token is wrapped in an array so that it forms a complete document; escapes in a key are
    // then decoded and the key matches the one in the parsed map.
    const QByteArray token = "[" + s_.mid(start, i_ - start) + "]";
    return QJsonDocument::fromJson(token).array().at(0).toString();
  }

  void skipString() {
    // A backslash skips two bytes, so an escaped quote does not end the string.
    ++i_;  // opening quote
    while (i_ < s_.size() && s_[i_] != '"') i_ += s_[i_] == '\\' ? 2 : 1;
    ++i_;  // closing quote
  }

  void skipValue() {
    const char c = peek();
    if (c == '"') {
      skipString();
    } else if (c == '{' || c == '[') {
      // Counts both bracket kinds together, which is enough for well-formed text: [{"a":1}] goes
      // 1, 2, 1, 0 and stops after the last bracket.
      int depth = 0;
      while (i_ < s_.size()) {
        const char d = s_[i_];
        // Strings are skipped whole, so brackets inside them are not counted.
        if (d == '"') {
          skipString();
          continue;
        }
        ++i_;
        if (d == '{' || d == '[') ++depth;
        if ((d == '}' || d == ']') && --depth == 0) return;
      }
    } else {  // a number or a literal
      while (i_ < s_.size() && !isDelimiter(s_[i_])) ++i_;
    }
  }

  static bool isDelimiter(char c) {
    return c == ',' || c == '}' || c == ']' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
  }

  const QByteArray& s_;
  qsizetype i_ = 0;
};

// Serializes a single value by putting it in an array and cutting off the outer brackets: ["a"]
// leaves "a" with its quotes.
QByteArray jsonText(const QJsonValue& value) {
  const QByteArray inArray = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return inArray.mid(1, inArray.size() - 2);
}

}  // namespace

ServerEmojiListDto ServerEmojiListDto::fromJson(const QByteArray& body) {
  const JsonReader root = JsonReader::parse(body);
  const JsonReader map = root.object(QStringLiteral("code_to_names"));
  ServerEmojiListDto dto;
  for (const QString& code : KeyOrderScanner(body).memberObjectKeys(QStringLiteral("code_to_names"))) {
    const JsonArrayReader names = map.array(code);
    QStringList list;
    for (qsizetype i = 0; i < names.size(); ++i) list.append(names.str(i));
    dto.codeToNames.append({code, list});
  }
  // Every key must have been found in order; anything else is a scanner fault.
  if (dto.codeToNames.size() != map.json().size()) {
    throw FormatException(map.path(), QStringLiteral("could not read the order of the entries"));
  }
  return dto;
}

QByteArray ServerEmojiListDto::toJson() const {
  // Put together by hand because a QJsonObject would sort the codes and lose their order.
  QByteArray out = "{\"code_to_names\":{";
  for (qsizetype i = 0; i < codeToNames.size(); ++i) {
    if (i > 0) out += ',';
    out += jsonText(codeToNames[i].first) + ':' + jsonText(QJsonArray::fromStringList(codeToNames[i].second));
  }
  return out + "}}";
}

ServerEmojiListEntity ServerEmojiListDto::toEntity() const {
  ServerEmojiListEntity entity;
  for (const auto& [code, names] : codeToNames) entity.emojis.append(ServerEmojiEntity{code, names});
  return entity;
}

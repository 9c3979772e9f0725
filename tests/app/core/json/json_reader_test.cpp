/*
 * Reads one shared document through JsonReader and JsonArrayReader and checks the values as well
 * as the errors. A reader knows the path that led to it, from $ down through keys and indexes, and
 * a FormatException carries that path to the faulty spot. EnumTable turns wire words into enum
 * values and back, and puts the path its caller passes into its errors.
 */
#include "core/json/json_reader.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

enum class Kind { Stream, Private };
const EnumTable<Kind> kKinds{{"stream", Kind::Stream}, {"private", Kind::Private}};

// Several entries are there to be read wrongly. The number under big is 2^53 + 1, which a double
// cannot hold, and huge does not fit 64 bits. The third sender_id is a string among numbers, so a
// failure has to name index 2 and not just the list.
const QByteArray kDoc = R"({
  "id": 7, "whole": 3.0, "huge": 1e30, "big": 9007199254740993, "ratio": 1.5, "flag": true,
  "name": "x", "none": null, "kind": "private",
  "messages": [
    {"id": 1, "sender_id": 10},
    {"id": 2, "sender_id": 11},
    {"id": 3, "sender_id": "12"}
  ],
  "ids": [1, 2, 3], "mixed": [1, "2"], "names": ["a", "b"], "holes": [1, null],
  "nested": {"inner": {"kind": "channel"}}, "pairs": [[1, "a"], [2, "b"]]
})";

// One faulty access: read has to throw, and path is where the exception must point.
struct Failure {
  const char* what;
  std::function<void(const JsonReader&)> read;
  QString path;
};

TEST(JsonReaderTest, FailuresNameTheKeyPath) {
  const auto doc = JsonReader::parse(kDoc);
  // The optional getters appear here too: they accept a key that is absent or null, but a value of
  // the wrong type still throws. Each row makes a single faulty read, since the first throw ends
  // it.
  const Failure cases[] = {
      {"missing key", [](auto& r) { r.str("absent"); }, "$.absent"},
      {"null", [](auto& r) { r.integer("none"); }, "$.none"},
      {"null as any value", [](auto& r) { r.value("none"); }, "$.none"},
      {"string for string-typed integer", [](auto& r) { r.integer("name"); }, "$.name"},
      {"fraction for integer", [](auto& r) { r.integer("ratio"); }, "$.ratio"},
      {"number beyond 64 bits for integer", [](auto& r) { r.integer("huge"); }, "$.huge"},
      {"number for string", [](auto& r) { r.str("id"); }, "$.id"},
      {"number for boolean", [](auto& r) { r.boolean("id"); }, "$.id"},
      {"string for number", [](auto& r) { r.number("name"); }, "$.name"},
      {"array for object", [](auto& r) { r.object("ids"); }, "$.ids"},
      {"object for array", [](auto& r) { r.array("nested"); }, "$.nested"},
      {"optional with wrong type", [](auto& r) { r.optInteger("name"); }, "$.name"},
      {"optional fraction", [](auto& r) { r.optInteger("ratio"); }, "$.ratio"},
      {"optional object with wrong type", [](auto& r) { r.optObject("name"); }, "$.name"},
      {"unknown enumeration word", [](auto& r) { r.enumValue("name", kKinds); }, "$.name"},
      {"nested unknown enumeration word",
       [](auto& r) { r.object("nested").object("inner").optEnumValue("kind", kKinds); },
       "$.nested.inner.kind"},
      {"string integer deep in an array of objects",
       [](auto& r) { r.array("messages").map([](const JsonReader& m) { return m.integer("sender_id"); }); },
       "$.messages[2].sender_id"},
      {"wrong element in integer list", [](auto& r) { r.array("mixed").integers(); }, "$.mixed[1]"},
      {"null element", [](auto& r) { r.array("holes").integers(); }, "$.holes[1]"},
      {"element past the end", [](auto& r) { r.array("ids").at(3); }, "$.ids[3]"},
      {"non-object in map", [](auto& r) { r.array("ids").map([](const JsonReader&) { return 0; }); }, "$.ids[0]"},
      {"nested array element", [](auto& r) { r.array("pairs").array(1).integer(1); }, "$.pairs[1][1]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.read(doc);
      ADD_FAILURE() << "no exception";
    } catch (const FormatException& e) {
      EXPECT_EQ(e.path(), c.path);
      // The message has to open with the same path that path() returns, for example "$.ids[3]: ",
      // so a log line alone is enough to find the spot.
      EXPECT_TRUE(QString::fromStdString(e.what()).startsWith(c.path + ": ")) << e.what();
    }
  }
}

TEST(JsonReaderTest, ReadsWellFormedValues) {
  const auto r = JsonReader::parse(kDoc);
  EXPECT_EQ(r.integer("id"), 7);
  // 3.0 has no fractional part and reads as an integer, whereas 1.5 is refused in the table above.
  EXPECT_EQ(r.integer("whole"), 3);
  EXPECT_EQ(r.integer("big"), 9007199254740993LL);  // beyond double precision
  EXPECT_DOUBLE_EQ(r.number("ratio"), 1.5);
  EXPECT_DOUBLE_EQ(r.number("id"), 7.0);
  EXPECT_TRUE(r.boolean("flag"));
  EXPECT_EQ(r.str("name"), "x");
  EXPECT_EQ(r.enumValue("kind", kKinds), Kind::Private);
  EXPECT_EQ(r.value("ids").toArray().size(), 3);

  // Optional getters: absent and null read alike.
  for (const char* key : {"absent", "none"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(r.optStr(key));
    EXPECT_FALSE(r.optInteger(key));
    EXPECT_FALSE(r.optNumber(key));
    EXPECT_FALSE(r.optBoolean(key));
    EXPECT_FALSE(r.optObject(key));
    EXPECT_FALSE(r.optArray(key));
    EXPECT_FALSE(r.optValue(key));
    EXPECT_FALSE(r.optEnumValue(key, kKinds));
  }
  EXPECT_EQ(r.optInteger("id"), 7);
  EXPECT_EQ(r.optStr("name"), "x");
  EXPECT_EQ(r.optEnumValue("kind", kKinds), Kind::Private);
  // has asks only whether the key is present, so none counts although its value is null and its
  // optional getters come back empty.
  EXPECT_TRUE(r.has("none"));
  EXPECT_FALSE(r.has("absent"));

  const auto messages = r.array("messages");
  EXPECT_EQ(messages.path(), "$.messages");
  // Indexes start at 0, so this is the second message; the path is there without any error having
  // happened.
  EXPECT_EQ(messages.object(1).path(), "$.messages[1]");
  EXPECT_EQ(messages.object(1).integer("sender_id"), 11);
  EXPECT_EQ(r.array("ids").integers(), (QList<qint64>{1, 2, 3}));
  EXPECT_EQ(r.array("names").strings(), (QStringList{"a", "b"}));
  // Entry 1 of pairs is [2, "b"], and entry 1 of that is the string.
  EXPECT_EQ(r.array("pairs").array(1).str(1), "b");
  EXPECT_EQ(r.object("nested").object("inner").str("kind"), "channel");
}

TEST(JsonReaderTest, ParseRejectsWhatIsNotAnObject) {
  // The first input is sound JSON with an array on top, the second breaks off after the colon, the
  // third is empty and the last is a bare number. They all have to end in the same exception type,
  // so a caller needs one handler.
  for (const QByteArray& bytes : {QByteArray("[1]"), QByteArray("{\"a\":"), QByteArray(""), QByteArray("42")}) {
    SCOPED_TRACE(bytes.toStdString());
    EXPECT_THROW(JsonReader::parse(bytes), FormatException);
  }
  EXPECT_EQ(JsonArrayReader::parse("[4, 5]").integers(), (QList<qint64>{4, 5}));
  // The array reader is as strict the other way round: an object on top is refused.
  EXPECT_THROW(JsonArrayReader::parse("{}"), FormatException);
}

TEST(EnumTableTest, MapsBothWays) {
  // The second argument is only the path to report if the word is unknown; it plays no part in the
  // lookup.
  EXPECT_EQ(kKinds.fromWire(u"stream", "$.type"), Kind::Stream);
  EXPECT_EQ(kKinds.toWire(Kind::Private), "private");
  EXPECT_FALSE(kKinds.tryFromWire(u"Stream"));  // words are case-sensitive
  try {
    kKinds.fromWire(u"group", "$.type");
    ADD_FAILURE() << "no exception";
  } catch (const FormatException& e) {
    EXPECT_EQ(e.path(), "$.type");
    // The reason has to quote the unknown word, so the message shows what was received as well as
    // where.
    EXPECT_TRUE(e.reason().contains("group"));
  }
}

}  // namespace

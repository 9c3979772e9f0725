/*
 * Pins the JSON and URLs that the Korvane and draft records exchange with the server, without any
 * network traffic. Two small JSON builders give valid answers, and the tests pass them, whole or
 * with one key changed, through JsonReader into a DTO and mostly on to an entity. Write tests go
 * the other way and compare toJson() with literal text. Failure tests expect a FormatException
 * whose path names the bad key. The last test runs the API client on a real HttpClient whose
 * interceptor notes the URL and then stops the request.
 */
#include "data/drafts/dto/draft_dto.h"
#include "data/korvane/api/korvane_api_client.h"
#include "data/korvane/dto/folder_dto.h"
#include "data/korvane/dto/folder_item_dto.h"
#include "data/korvane/dto/korvane_service_dto.h"
#include "domain/drafts/entities/draft_entity.h"
#include "data/korvane/datasources/korvane_client_slot.h"
#include "domain/drafts/entities/drafts_request_entities.h"

#include "core/network/http_client.h"
#include "support/await.h"
#include "support/json_text.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>
#include <stdexcept>

namespace {

using testing_support::jsonObject;

// The numbers are deliberately untidy: the colour is a double, 4294901760.0, which is 0xFFFF0000,
// and one unread id is 4.9. The reading test relies on both, so tidying them would empty its
// checks.
QJsonObject folderJson() {
  return jsonObject(R"({"uuid":"f1","created_at":"2024-05-01T10:00:00Z","updated_at":"2024-05-02T10:00:00Z",
                   "title":"Work","background_color_value":4294901760.0,"unread_messages":[3,4.9],
                   "system_type":"created"})");
}

// Mixes the time forms a reader must cope with: microseconds in UTC, an explicit null, and an
// offset of +03:00.
QJsonObject itemJson() {
  return jsonObject(R"({"uuid":"i1","folder_uuid":"f1","chat_id":42.0,"order_index":2,
                   "pinned_at":"2024-05-01T10:20:30.123456Z","created_at":null,"updated_at":"2024-05-01T11:00:00+03:00"})");
}

TEST(KorvaneRecordsTest, RequestBodiesAreWrittenExactly) {
  DraftDto stream{std::nullopt, DraftType::stream, {7}, QString(), QStringLiteral("hi")};
  DraftDto direct{11, DraftType::private_, {3, 5}, QString(), QStringLiteral("yo")};
  const struct {
    // The colours have the top bit set, so a signed 32-bit step would turn them negative.
    // 0xFF112233 has to come out as 4279312947, and 0x80000000 as 2147483648.
    const char* name;
    QJsonObject written;
    const char* expected;
  } cases[] = {
      {"create folder", CreateFolderDto{"Work", 0xFF112233, {}, FolderSystemType::created}.toJson(),
       R"({"title":"Work","background_color_value":4279312947,"unread_messages":[],"system_type":"created"})"},
      {"update folder", UpdateFolderDto{"Home", 0x80000000}.toJson(), R"({"title":"Home","background_color_value":2147483648})"},
      {"create item", CreateFolderItemRequest{42, std::nullopt}.toJson(), R"({"chat_id":42,"order_index":null})"},
      {"update item", UpdateFolderItemRequest{3}.toJson(), R"({"order_index":3})"},
      // The empty topic goes out, the id never does.
      {"channel draft", stream.toJson(), R"({"type":"stream","to":[7],"topic":"","content":"hi"})"},
      {"two drafts", CreateDraftsRequestDto{{stream, direct}}.toJson(),
       R"({"drafts":[{"type":"stream","to":[7],"topic":"","content":"hi"},
                     {"type":"private","to":[3,5],"topic":"","content":"yo"}]})"},
      {"edit draft", EditDraftRequestDto{11, direct}.toJson(),
       R"({"id":11,"draft":{"type":"private","to":[3,5],"topic":"","content":"yo"}})"},
  };
  // Comparing parsed objects makes key order and spacing irrelevant, while an extra key, a missing
  // key or a null in place of an absent key still fails.
  for (const auto& c : cases) EXPECT_EQ(c.written, jsonObject(c.expected)) << c.name;

  // draftsText() yields the bare array, without the "drafts" wrapper that toJson() puts around it.
  // The expected value is borrowed from the "two drafts" row by its index 5, so a row inserted
  // before that one must shift the index.
  const QJsonDocument text = QJsonDocument::fromJson(CreateDraftsRequestDto{{stream, direct}}.draftsText().toUtf8());
  EXPECT_EQ(text.array(), jsonObject(cases[5].expected).value("drafts").toArray());
}

TEST(KorvaneRecordsTest, FolderAndItemReading) {
  const FolderDto folder = FolderDto::fromJson(JsonReader(folderJson()));
  // The double from the JSON arrives as a whole ARGB number: alpha FF, red FF, green 00, blue 00,
  // which the entity then holds as an opaque red QColor.
  EXPECT_EQ(folder.backgroundColorValue, 0xFFFF0000);
  // Ids given as fractions are cut, not rounded: 4.9 becomes 4.
  EXPECT_EQ(folder.unreadMessages, (QList<qint64>{3, 4}));
  const FolderEntity entity = folder.toEntity();
  EXPECT_EQ(entity.backgroundColor, QColor(255, 0, 0, 255));
  EXPECT_EQ(entity.createdAt, "2024-05-01T10:00:00Z");
  EXPECT_TRUE(entity.folderItems.isEmpty());
  // The round trip uses alpha 0x80 because an opaque colour would not reveal a lost alpha channel.
  EXPECT_EQ(argbValue(colorFromArgb(0x80123456)), 0x80123456);

  // Equality of folders does not take the title into account, so a renamed copy still equals its
  // source. Code that looks for changes by comparing entities will not notice a rename.
  FolderEntity renamed = entity;
  renamed.title = "Other";
  EXPECT_EQ(renamed, entity);

  const FolderItemEntity item = FolderItemDto::fromJson(JsonReader(itemJson())).toEntity();
  EXPECT_EQ(item.chatId, 42);
  EXPECT_EQ(item.orderIndex, 2);
  ASSERT_TRUE(item.pinnedAt);
  // QTime holds milliseconds, so .123456 is read as 123 ms and the remaining digits are dropped.
  EXPECT_EQ(item.pinnedAt->toUTC(), QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30, 123), Qt::UTC));
  ASSERT_TRUE(item.updatedAt);
  // 11:00 at +03:00 is 08:00 in UTC, which shows that the offset is applied and not ignored.
  EXPECT_EQ(item.updatedAt->toUTC().time(), QTime(8, 0));

  // Not pinned: an absent, null, empty or unreadable pin time.
  for (const QJsonValue& pinnedAt : {QJsonValue(QJsonValue::Undefined), QJsonValue(QJsonValue::Null), QJsonValue(""),
                                    QJsonValue("yesterday")}) {
    QJsonObject json = itemJson();
    // Undefined stands for "no such key", so the key is taken out; the other values, null
    // included, are stored under it.
    if (pinnedAt.isUndefined()) json.remove("pinned_at");
    else json["pinned_at"] = pinnedAt;
    EXPECT_FALSE(FolderItemDto::fromJson(JsonReader(json)).pinnedAt) << pinnedAt.toString().toStdString();
  }
}

TEST(KorvaneRecordsTest, MalformedAnswersFail) {
  // Builds a deferred read: the JSON is changed now, but fromJson runs when the loop below calls
  // the function, inside its try block.
  const auto withFolder = [](const char* key, QJsonValue value) {
    QJsonObject json = folderJson();
    if (value.isUndefined()) json.remove(key);
    else json[key] = value;
    // The object is captured by value because the local one is gone by the time the function runs.
    return std::function<void()>([json] { FolderDto::fromJson(JsonReader(json)); });
  };
  const auto withItem = [](const char* key, QJsonValue value) {
    QJsonObject json = itemJson();
    if (value.isUndefined()) json.remove(key);
    else json[key] = value;
    return std::function<void()>([json] { FolderItemDto::fromJson(JsonReader(json)); });
  };
  // Capturing the bare pointer is enough here, since the callers pass string literals, which live
  // as long as the program.
  const auto draft = [](const char* json) {
    return std::function<void()>([json] { DraftDto::fromJson(JsonReader(jsonObject(json))); });
  };
  // The path starts at "$" for the root and adds ".key" or "[index]" per level. In {1, "2"} the
  // second element is the bad one, hence "$.unread_messages[1]".
  const struct {
    const char* name;
    std::function<void()> read;
    const char* path;
  } cases[] = {
      {"unknown system type", withFolder("system_type", "shared"), "$.system_type"},
      {"colour as text", withFolder("background_color_value", "red"), "$.background_color_value"},
      {"title missing", withFolder("title", QJsonValue::Undefined), "$.title"},
      {"unread id as text", withFolder("unread_messages", QJsonArray{1, "2"}), "$.unread_messages[1]"},
      {"chat id null", withItem("chat_id", QJsonValue::Null), "$.chat_id"},
      {"pin time as number", withItem("pinned_at", 5), "$.pinned_at"},
      {"draft of an unknown type", draft(R"({"type":"","to":[],"topic":"","content":""})"), "$.type"},
      {"draft timestamp as text", draft(R"({"type":"stream","to":[1],"topic":"","content":"","timestamp":"x"})"),
       "$.timestamp"},
      {"service without icon",
       [] {
         // The root is an array, so the path begins with an index. The first service is complete
         // and reads well; the second lacks its icon and gives "$[1].icon".
         JsonArrayReader::parse(R"([{"uuid":"a","name":"n","description":"d","service_url":"u","icon":"i"},
                                    {"uuid":"b","name":"n","description":"d","service_url":"u"}])")
             .map(&KorvaneServiceDto::fromJson);
       },
       "$[1].icon"},
  };
  for (const auto& c : cases) {
    try {
      c.read();
      // ADD_FAILURE does not leave the test, so the remaining rows still run. An exception of
      // another type is not caught here and ends the test as failed.
      ADD_FAILURE() << c.name << ": read without error";
    } catch (const FormatException& e) {
      EXPECT_EQ(e.path(), c.path) << c.name;
    }
  }
  EXPECT_TRUE(JsonArrayReader::parse("[]").map(&KorvaneServiceDto::fromJson).isEmpty());
}

TEST(KorvaneRecordsTest, DraftReading) {
  const DraftEntity listed =
      DraftDto::fromJson(JsonReader(jsonObject(R"({"type":"private","to":[3.7,5],"topic":"","content":"c"})"))).toEntity();
  // Neither id nor timestamp was in the JSON, and both stay unset instead of becoming 0. The
  // recipient 3.7 is cut to 3.
  EXPECT_EQ(listed, (DraftEntity{std::nullopt, DraftType::private_, {3, 5}, "", "c"}));
  const DraftEntity stamped = DraftDto::fromJson(JsonReader(jsonObject(
      R"({"id":9.0,"type":"private","to":[3,5],"topic":"","content":"c","timestamp":1595479019.5})"))).toEntity();
  EXPECT_EQ(stamped, (DraftEntity{9, DraftType::private_, {3, 5}, "", "c", 1595479019}));

  const GetDraftsResponseDto answer = GetDraftsResponseDto::fromJson(JsonReader(jsonObject(
      R"({"result":"success","msg":"","count":1,"drafts":[{"id":null,"type":"stream","to":[1],"topic":"t","content":"x"}]})")));
  ASSERT_EQ(answer.drafts.size(), 1);
  // A null id reads the same as an absent one.
  EXPECT_FALSE(answer.drafts[0].id);

  const DraftEntity edited = stamped.copyWith({.content = QString("new")});
  // copyWith replaces just the field named in its argument; the id, recipients and timestamp carry
  // over.
  EXPECT_EQ(edited, (DraftEntity{9, DraftType::private_, {3, 5}, "", "new", 1595479019}));
}

TEST(KorvaneRecordsTest, DraftMatching) {
  const DraftEntity channel{1, DraftType::stream, {7}, "Release", "x"};
  // An unset topic accepts whatever topic the draft has. A given one must match exactly, including
  // case, and an empty string counts as a topic of its own, so it does not match "Release".
  const struct {
    qint64 channelId;
    std::optional<QString> topic;
    bool matches;
  } channelCases[] = {
      {7, std::nullopt, true}, {7, QString("Release"), true}, {7, QString("release"), false},
      {7, QString(""), false}, {8, std::nullopt, false},
  };
  for (const auto& c : channelCases) {
    EXPECT_EQ(DraftEntityMatcher::matchesChannel(channel, c.channelId, c.topic), c.matches)
        << c.channelId << " " << c.topic.value_or("<none>").toStdString();
  }
  // A channel draft must name one target: {7, 7} is refused although both entries are the wanted
  // channel.
  DraftEntity twoIds = channel;
  twoIds.to = {7, 7};
  EXPECT_FALSE(DraftEntityMatcher::matchesChannel(twoIds, 7, std::nullopt));

  // Recipients compare as sets, so order and repeats do not matter: {3, 5, 5} matches {5, 3}. A
  // missing user, as in {3}, or an additional one, as in {3, 5, 6}, breaks the match.
  const struct {
    QList<qint64> to;
    bool matches;
  } userCases[] = {{{3, 5}, true}, {{5, 3}, true}, {{3, 5, 5}, true}, {{3}, false}, {{3, 5, 6}, false}};
  for (const auto& c : userCases) {
    const DraftEntity direct{std::nullopt, DraftType::private_, c.to, "", ""};
    EXPECT_EQ(DraftEntityMatcher::matchesUsers(direct, {5, 3}), c.matches) << c.to.size();
  }
}

TEST(KorvaneRecordsTest, UrlsOfTheExtensionApi) {
  const struct {
    QString main;
    QString own;
    QString joined;
  } bases[] = {
      {"http://chat.test/api/v1", "/tavrel/v1/", "http://chat.test/tavrel/v1/"},
      {"http://chat.test/api/v1", "http://other.test/tavrel/v1/", "http://other.test/tavrel/v1/"},
      {"http://chat.test/api/v1", "  ", "http://chat.test/api/v1"},
  };
  // A rooted path keeps the main host but replaces its whole path, an absolute URL wins outright,
  // and a blank one falls back to the main base.
  for (const auto& b : bases) EXPECT_EQ(KorvaneApiClient::combineBaseUrls(b.main, b.own), b.joined) << b.own.toStdString();

  EXPECT_EQ(KorvaneApiClient::pathSegment("0a1b-2c"), "0a1b-2c");
  EXPECT_EQ(KorvaneApiClient::pathSegment("a/../b?c#d e"), "a%2F..%2Fb%3Fc%23d%20e");
  // Percent-encoding leaves dots alone, so "." and ".." would still act as path steps, and an
  // empty id would leave its segment blank. They are refused instead.
  for (const QString id : {"", ".", ".."}) {
    EXPECT_THROW(KorvaneApiClient::pathSegment(id), std::invalid_argument) << id.toStdString();
  }

  // What reaches the wire: with no organization selected the API's base is the
  // relative root, resolved against the main client's; ids stay single segments.
  struct Recorder : Interceptor {
    QList<QByteArray> urls;
    QCoro::Task<RequestOptions> onRequest(RequestOptions options) override {
      urls.append(options.uri().toEncoded());
      // Throwing here ends the call before anything is sent, so no server is needed.
      throw HttpException(HttpException::Kind::cancel);
      // Never reached, but a co_return makes this function a coroutine. Without it the body would
      // run as an ordinary function and throw directly, not through the awaited task.
      co_return options;
    }
  };
  auto recorder = std::make_shared<Recorder>();
  auto main = std::make_shared<HttpClient>(BaseOptions{"http://chat.test/api/v1"});
  main->addInterceptor(recorder);
  KorvaneApiClient api(main, KorvaneClientSlot::apiBaseUrl(QString()));
  EXPECT_THROW(testing_support::await(api.getFolderItems("a/../b?c")), HttpException);
  // The item id is refused before the interceptor runs, which is why four calls leave three
  // recorded URLs.
  EXPECT_THROW(testing_support::await(api.pinFolderItem("f 1", "..")), std::invalid_argument);
  EXPECT_THROW(testing_support::await(api.updateFolderItem("f", "i#1", {2})), HttpException);
  EXPECT_THROW(testing_support::await(api.getServiceById("00000000-0000-0000-0000-000000000001")), HttpException);
  EXPECT_EQ(recorder->urls, (QList<QByteArray>{"http://chat.test/tavrel/v1/folders/a%2F..%2Fb%3Fc/items/",
                                               "http://chat.test/tavrel/v1/folders/f/items/i%231",
                                               "http://chat.test/tavrel/v1/services/00000000-0000-0000-0000-000000000001"}));
}

}  // namespace

/*
 * Checks how a failed server call turns into an error record, and how the download entities name
 * files, count progress and compare. An error body goes through ServerExceptionDto::fromJson,
 * which either fills the record or throws a FormatException with the path of the bad key.
 * throwServerExceptionDto sits in front of that reader and decides by the body of an
 * HttpException: a JSON object is read and thrown as a record, and anything else passes on the
 * original error.
 */
#include "data/common/dto/server_exception_dto.h"

#include "core/network/http_exception.h"
#include "domain/common/entities/download_file_entity.h"
#include "support/json_text.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

using testing_support::jsonObject;

// Only the status and the body matter to the conversion under test, so the message, method and
// address are fixed here.
HttpException badResponse(int status, const QByteArray& body) {
  return HttpException(HttpException::Kind::badResponse, QStringLiteral("error status"), status, body, {},
                       QStringLiteral("POST"), QUrl(QStringLiteral("https://chat.example.com/api/v1/users/me/subscriptions")));
}

}  // namespace

TEST(ServerExceptionDto, ReadsErrorBodyAndWritesOnlyPresentKeys) {
  const auto dto = ServerExceptionDto::fromJson(JsonReader(
      jsonObject(R"({"result": "error", "msg": "Channel 'design' already exists", "code": "CHANNEL_ALREADY_EXISTS"})")));
  EXPECT_EQ(dto.msg, QStringLiteral("Channel 'design' already exists"));
  EXPECT_EQ(dto.result, QStringLiteral("error"));
  EXPECT_EQ(dto.code, QStringLiteral("CHANNEL_ALREADY_EXISTS"));
  EXPECT_FALSE(dto.varName);
  EXPECT_FALSE(dto.retryAfter);
  // Keys that were absent must stay absent in the written object; writing them as null would make
  // this comparison fail.
  EXPECT_EQ(dto.toJson(), jsonObject(R"({"result": "error", "msg": "Channel 'design' already exists",
                                    "code": "CHANNEL_ALREADY_EXISTS"})"));

  const ServerExceptionEntity entity = dto.toEntity();
  EXPECT_EQ(entity.msg, dto.msg);
  EXPECT_EQ(entity.code, dto.code);
  // what() returns the server's message, so a generic handler for std::exception shows it as well.
  // The STREQ form compares the characters, not the pointers.
  EXPECT_STREQ(entity.what(), "Channel 'design' already exists");

  // The unknown key "extra" does not make the read fail, but it is dropped and missing from the
  // written object. The whole number 1 is read as the double 1.0.
  const auto full = ServerExceptionDto::fromJson(JsonReader(jsonObject(
      R"({"result": "error", "msg": "Slow down", "code": "RATE_LIMIT_HIT", "var_name": "to",
          "parameters": "x", "retry-after": 1, "extra": [1]})")));
  EXPECT_EQ(full.retryAfter, 1.0);
  EXPECT_EQ(full.varName, QStringLiteral("to"));
  EXPECT_EQ(full.toJson(), jsonObject(R"({"result": "error", "msg": "Slow down", "code": "RATE_LIMIT_HIT",
                                     "var_name": "to", "parameters": "x", "retry-after": 1.0})"));
  // Null optional keys read as absent.
  EXPECT_FALSE(ServerExceptionDto::fromJson(JsonReader(jsonObject(R"({"result": "error", "msg": "m", "code": null})"))).code);
}

TEST(ServerExceptionDto, MalformedErrorBodiesFail) {
  // The first two bodies lack a required key; the others give an optional key the wrong type. An
  // optional key may be absent or null, but code 400 as a number still fails, with no conversion
  // to text.
  const struct {
    const char* body;
    const char* path;
  } cases[] = {
      {R"({"result": "error"})", "$.msg"},
      {R"({"msg": "m"})", "$.result"},
      {R"({"result": "error", "msg": "m", "code": 400})", "$.code"},
      {R"({"result": "error", "msg": "m", "var_name": ["a"]})", "$.var_name"},
      {R"({"result": "error", "msg": "m", "parameters": {}})", "$.parameters"},
      {R"({"result": "error", "msg": "m", "retry-after": "soon"})", "$.retry-after"},
  };
  for (const auto& c : cases) {
    try {
      ServerExceptionDto::fromJson(JsonReader(jsonObject(c.body)));
      ADD_FAILURE() << c.body;
    } catch (const FormatException& e) {
      EXPECT_EQ(e.path(), QString::fromUtf8(c.path)) << c.body;
    }
  }
}

TEST(ServerExceptionDto, FailedCallTurnsIntoErrorRecordOnlyForJsonObjects) {
  // A JSON error body becomes the error record.
  try {
    throwServerExceptionDto(badResponse(400, R"({"result":"error","msg":"Invalid user ID","code":"BAD_REQUEST"})"));
  } catch (const ServerExceptionDto& dto) {
    EXPECT_EQ(dto.msg, QStringLiteral("Invalid user ID"));
    EXPECT_EQ(dto.code, QStringLiteral("BAD_REQUEST"));
  }
  // An HTML page, a JSON array or no answer at all pass on the client's own error.
  const HttpException others[] = {
      badResponse(502, "<html><body>Bad gateway</body></html>"),
      badResponse(500, "[1, 2]"),
      HttpException(HttpException::Kind::connectionError, QStringLiteral("refused")),
  };
  for (const auto& error : others) {
    try {
      throwServerExceptionDto(error);
    } catch (const HttpException& rethrown) {
      // Status and body are compared with the original to show that the error came through
      // unchanged; the connection error never had an answer, and that state must survive too.
      EXPECT_EQ(rethrown.statusCode(), error.statusCode());
      EXPECT_EQ(rethrown.body(), error.body());
    } catch (...) {
      // Reached when something other than an HttpException comes out, for example a
      // FormatException from trying to read the HTML page as an error body.
      ADD_FAILURE() << error.what();
    }
  }
  // A JSON object that is not an error body fails the conversion itself.
  EXPECT_THROW(throwServerExceptionDto(badResponse(400, R"({"detail": "nope"})")), FormatException);
}

TEST(DownloadFileEntity, NamesProgressAndEquality) {
  const DownloadFileEntity file(QStringLiteral("/user_uploads/2/4f/Quarterly%20Report.pdf"));
  // The name is the last part of the path with its percent encoding undone, so "%20" becomes a
  // blank.
  EXPECT_EQ(file.fileName, QStringLiteral("Quarterly Report.pdf"));

  const DownloadingFileEntity started(file);
  EXPECT_EQ(started.receivedBytes, 0);
  // The total starts at 1 and not at 0, because a total of 0 gives progress() nothing to divide
  // by.
  EXPECT_EQ(started.totalBytes, 1);
  const auto halfway = started.copyWith(512, 1024);
  // 512 of 1024 bytes gives 512 / 1024 = 0.5.
  EXPECT_EQ(halfway.progress(), 0.5);
  EXPECT_EQ(halfway.href, file.href);
  // With one argument only the received count changes and the earlier total is kept.
  EXPECT_EQ(halfway.copyWith(1024).totalBytes, 1024);
  EXPECT_FALSE(started.copyWith(10, 0).progress());
  EXPECT_NE(halfway, started);
  EXPECT_EQ(halfway, started.copyWith(512, 1024));

  const DownloadedFileEntity saved(file, QStringLiteral("/home/u/Downloads/Quarterly Report.pdf"));
  // Equality goes by value: an entity rebuilt from the same href and path is equal, and a
  // different path alone makes it unequal.
  EXPECT_EQ(saved, DownloadedFileEntity(DownloadFileEntity(file.href), saved.localPath));
  EXPECT_NE(saved, DownloadedFileEntity(file, QString()));
}

// The real program on a kept profile, closed while the server holds a message
// being sent and a picture being uploaded: the close says what would not be
// kept, the program ends at once, and the restart shows the message once, in
// the chat and nowhere in the composer, with the caption typed beside the
// picture back in the composer.

#include "support/await.h"
#include "support/program_chats.h"
#include "support/program_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::describeScreen;
using testing_support::englishText;
using testing_support::findNode;
using testing_support::ProgramProcess;
using testing_support::Screen;
using testing_support::waitUntil;

namespace {

// The server's messages between the two users whose text is `words`.
int sentBetween(const testing_support::DevServer& server, const testing_support::DemoUser& me, qint64 partnerId,
                const QString& words) {
  const QJsonArray narrow{QJsonObject{{"operator", "dm"}, {"operand", QJsonArray{partnerId}}}};
  QUrlQuery query;
  query.addQueryItem("anchor", "newest");
  query.addQueryItem("num_before", "100");
  query.addQueryItem("num_after", "0");
  query.addQueryItem("apply_markdown", "false");
  query.addQueryItem("narrow", QString::fromUtf8(QJsonDocument(narrow).toJson(QJsonDocument::Compact)));
  const auto answer = server.call("GET", "/api/v1/messages?" + query.toString(QUrl::FullyEncoded), {}, me.authorization());
  int count = 0;
  for (const QJsonValue& m : answer.json().value("messages").toArray()) {
    count += m.toObject().value("content").toString().trimmed() == words;
  }
  return count;
}

int requestsAfter(const testing_support::DevServer& server, qsizetype from, const QString& method, const QString& path) {
  const QJsonArray all = server.requests();
  int count = 0;
  for (qsizetype i = from; i < all.size(); ++i) {
    const QJsonObject r = all[i].toObject();
    count += r["method"].toString() == method && r["path"].toString() == path;
  }
  return count;
}

void holdAnswers(const testing_support::DevServer& server, const QString& path, int ms) {
  server.call("POST", QStringLiteral("/devserver/delay_path"), {{"path", path}, {"method", "POST"}, {"ms", ms}});
}

// Whether a node other than the composer shows these words.
bool chatShowsWords(const Screen& screen, const QString& words) {
  const QString field = englishText(QStringLiteral("input.field"));
  for (const auto& node : screen) {
    if (node.name == field) continue;
    if (node.name.contains(words) || node.text.contains(words)) return true;
  }
  return false;
}

}  // namespace

TEST(ProgramOnKeptProfile, AQuitWhileASendAndAnUploadAreHeldLosesNothingAndOffersNothingTwice) {
  ProgramProcess program;
  auto& server = program.server();
  const auto me = server.user(QStringLiteral("othello@tavrel.test"));
  const auto partner = server.user(QStringLiteral("iago@tavrel.test"));
  server.injectMessage({{"sender", partner.email}, {"type", "private"}, {"to", QJsonArray{me.email}},
                        {"content", "<p>about the handkerchief</p>"}});
  QTemporaryDir files;
  const QString picture = files.filePath(QStringLiteral("picture.png"));
  {
    QFile out(picture);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg=="));
  }
  const QString field = englishText(QStringLiteral("input.field"));

  ASSERT_TRUE(program.start());
  program.signIn(me.email);
  ASSERT_TRUE(testing_support::openDirectChat(program, partner.fullName));
  // The server posts the message 25 s after it came (whether the program still waits
  // for it at the close or gave its text back already), and takes the picture after 60 s.
  holdAnswers(server, QStringLiteral("/api/v1/messages"), 25000);
  holdAnswers(server, QStringLiteral("/api/v1/user_uploads"), 60000);
  qsizetype mark = server.requests().size();
  ASSERT_TRUE(program.type(QStringLiteral("text"), field, QStringLiteral("first words"), true));
  ASSERT_TRUE(waitUntil([&] { return requestsAfter(server, mark, "POST", "/api/v1/messages") == 1; }, 20s));
  ASSERT_TRUE(program.copyFiles({picture}));
  ASSERT_TRUE(program.paste(QStringLiteral("text"), field));
  ASSERT_TRUE(waitUntil([&] { return requestsAfter(server, mark, "POST", "/api/v1/user_uploads") == 1; }, 20s))
      << program.output().toStdString();
  ASSERT_TRUE(program.type(QStringLiteral("text"), field, QStringLiteral("caption words")));

  // The first close says the picture would not be kept; the second one quits at once.
  const QString notice = englishText(QStringLiteral("input.uploadsStopOnClose")).section(QLatin1Char('{'), 0, 0);
  ASSERT_TRUE(program.press(QStringLiteral("push button"), QStringLiteral("Close")));
  const Screen told = program.readUntil([&](const Screen& s) { return chatShowsWords(s, notice); }, 10s);
  ASSERT_TRUE(chatShowsWords(told, notice)) << describeScreen(told);
  ASSERT_TRUE(program.running());
  QElapsedTimer closing;
  closing.start();
  ASSERT_TRUE(program.quit()) << program.output().toStdString();
  EXPECT_LT(closing.elapsed(), 5000);
  ASSERT_EQ(sentBetween(server, me, partner.userId, "first words"), 0) << "posted before the program closed";


  // The server posts the message after the program has gone.
  ASSERT_TRUE(waitUntil([&] { return sentBetween(server, me, partner.userId, "first words") == 1; }, 40s));
  holdAnswers(server, QStringLiteral("/api/v1/messages"), 0);
  holdAnswers(server, QStringLiteral("/api/v1/user_uploads"), 0);

  mark = server.requests().size();
  ASSERT_TRUE(program.start());
  ASSERT_TRUE(testing_support::openDirectChat(program, partner.fullName));
  const Screen back = program.readUntil([&](const Screen& s) {
    const auto* composer = findNode(s, QStringLiteral("text"), field);
    return composer && composer->text == QLatin1String("caption words") && chatShowsWords(s, "first words");
  }, 30s);
  const auto* composer = findNode(back, QStringLiteral("text"), field);
  ASSERT_TRUE(composer) << describeScreen(back);
  EXPECT_EQ(composer->text, QStringLiteral("caption words")) << describeScreen(back);
  EXPECT_TRUE(chatShowsWords(back, "first words")) << describeScreen(back);
  ASSERT_TRUE(program.quit()) << program.output().toStdString();
  EXPECT_EQ(requestsAfter(server, mark, "POST", "/api/v1/messages"), 0);
  EXPECT_EQ(sentBetween(server, me, partner.userId, "first words"), 1);
}

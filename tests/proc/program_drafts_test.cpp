// The real program on a kept profile with this computer's clock an hour behind
// the server's: a text typed over the server's draft, while the draft cannot be
// saved, is there again after the program was killed, and after a normal quit.

#include "support/await.h"
#include "support/program_chats.h"
#include "support/program_process.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::describeScreen;
using testing_support::englishText;
using testing_support::findNode;
using testing_support::ProgramProcess;
using testing_support::Screen;
using testing_support::waitUntil;

namespace {

// The composer's text once it holds `words`; what it holds when it never does.
QString composerTextWith(ProgramProcess& program, const QString& words) {
  const QString field = englishText(QStringLiteral("input.field"));
  const Screen screen = program.readUntil([&](const Screen& s) {
    const auto* node = findNode(s, QStringLiteral("text"), field);
    return node && node->text.contains(words);
  }, 20s);
  const auto* node = findNode(screen, QStringLiteral("text"), field);
  if (!node || !node->text.contains(words)) ADD_FAILURE() << "the composer lacks " << words.toStdString() << "\n" << describeScreen(screen);
  return node ? node->text : QString();
}

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(ProgramOnKeptProfile, ATextTypedOverTheServersDraftWithTheClockSetBackOutlivesAKill) {
  ProgramProcess program;
  auto& server = program.server();
  const auto me = server.user(QStringLiteral("othello@tavrel.test"));
  const auto partner = server.user(QStringLiteral("iago@tavrel.test"));
  server.injectMessage({{"sender", partner.email}, {"type", "private"}, {"to", QJsonArray{me.email}},
                        {"content", "<p>about the handkerchief</p>"}});
  const QJsonArray drafts{QJsonObject{{"type", "private"}, {"to", QJsonArray{partner.userId}}, {"topic", ""},
                                      {"content", "server draft v1"}}};
  const auto created = server.call("POST", QStringLiteral("/api/v1/drafts"), {{"drafts", drafts}}, me.authorization());
  ASSERT_EQ(created.status, 200) << created.body.toStdString();
  const qint64 draftId = created.json().value("ids").toArray().first().toInteger();
  // The draft cannot be saved, and this computer's clock is an hour behind the server's.
  server.call("POST", QStringLiteral("/devserver/fail_path"),
              {{"path", QStringLiteral("/api/v1/drafts/%1").arg(draftId)}, {"count", 1000}, {"method", "PATCH"}});
  program.setStartEnvironment(QStringLiteral("TAVREL_CLOCK_OFFSET_S"), QStringLiteral("-3600"));

  ASSERT_TRUE(program.start());
  program.signIn(me.email);
  ASSERT_TRUE(testing_support::openDirectChat(program, partner.fullName));
  ASSERT_TRUE(composerTextWith(program, "server draft v1").contains("server draft v1"));
  ASSERT_TRUE(program.type(QStringLiteral("text"), englishText(QStringLiteral("input.field")), " local edit v2"));
  // A pause in typing keeps it on disk; then the program is killed.
  ASSERT_TRUE(waitUntil([&] { return fileBytes(program.dataFile("local_drafts.ini")).contains("local edit v2"); }, 15s));
  ASSERT_TRUE(program.kill());

  for (const char* start : {"after the kill", "after a quit with the save failing"}) {
    SCOPED_TRACE(start);
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(testing_support::openDirectChat(program, partner.fullName));
    const QString shown = composerTextWith(program, "local edit v2");
    EXPECT_TRUE(shown.contains("local edit v2")) << shown.toStdString();
    ASSERT_TRUE(program.quit()) << program.output().toStdString();
    EXPECT_TRUE(fileBytes(program.dataFile("local_drafts.ini")).contains("local edit v2"));
  }
  // The server never took it.
  const auto listed = server.call("GET", QStringLiteral("/api/v1/drafts"), {}, me.authorization());
  EXPECT_EQ(listed.json().value("drafts").toArray().first().toObject().value("content").toString(), "server draft v1");
}

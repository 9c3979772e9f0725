#include "e2e/rows.h"

#include "features/organizations/organizations_cubit.h"

#include <QAccessible>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace e2e {
namespace {

// The stored organization of that link; the other one when `other`.
qint64 organizationOf(const QString& link, bool other = false) {
  for (const auto& organization : holder<OrganizationsCubit>()->state().organizations) {
    if ((organization.baseUrl == link) != other) return organization.id;
  }
  return -1;
}

// The organization's tile (wide bar) or row (narrow: the drawer, opened when needed; a
// channel's topics sheet left open takes the menu button's place, so it is closed first).
QQuickItem* tile(Program& p, qint64 id) {
  if (p.narrow() && !p.shown(QStringLiteral("appMobileDrawer"))) {
    QQuickItem* bar = p.shown(QStringLiteral("messengerAppBar"));
    if (bar && bar->property("isTopicsOpen").toBool()) {
      p.click(QStringLiteral("leadingButton"));
      EXPECT_TRUE(waitFor([&] { return !bar->property("isTopicsOpen").toBool(); }, 3s)) << "the topics sheet stays";
    }
    p.click(QStringLiteral("Menu"));
  }
  return p.narrow() ? p.await(QStringLiteral("organizationRow_%1").arg(id))
                    : p.await(QStringLiteral("organizationItem_%1").arg(id));
}

// What the tile shows of its connection: the text a screen reader speaks after
// the name ("" when fine), and whether the dot (and, narrow, the line under the
// name) agrees.
QString connectionShown(Program& p, qint64 id) {
  QQuickItem* item = tile(p, id);
  if (!item) return QStringLiteral("<no tile>");
  QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(item);
  const QString name = spoken ? spoken->text(QAccessible::Name) : QString();
  // The name is "<name>, <connection>. <n unread messages>"; the unread part is left out here.
  static const QRegularExpression unread(QStringLiteral("\\. \\d+ unread messages?$"));
  const QString said = name.section(QStringLiteral(", "), 1).remove(unread);
  auto* dot = item->findChild<QQuickItem*>(QStringLiteral("connectionMark"));
  if (!dot || dot->isVisible() != !said.isEmpty()) return QStringLiteral("<dot disagrees> ") + said;
  if (p.narrow()) {
    auto* line = item->findChild<QQuickItem*>(QStringLiteral("connectionText"));
    if (!line || line->isVisible() != !said.isEmpty() || (!said.isEmpty() && text(line) != said)) {
      return QStringLiteral("<line disagrees> ") + said;
    }
  }
  return said;
}

// Ends the running long poll at once (an event of a type the program asks for), so the next poll meets a fault.
void wakePoll(const testing_support::DevServer& server) {
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  server.pushEvent({{"type", "presence"},
                    {"presences", QJsonObject{{QString::number(server.user("othello@tavrel.test").userId),
                                               QJsonObject{{"active_timestamp", now}, {"idle_timestamp", now}}}}}});
}

// The server of the organization the silent-server row adds and removes again.
std::unique_ptr<testing_support::DevServer>& silentServer() {
  static std::unique_ptr<testing_support::DevServer> server;
  return server;
}

// Organizations; walked last, as its rows leave another organization selected.
E2E_TABLE(organizations, Stage::last) {
  return {
      {"organization tile", "its event polls fail for a while", "a dot and \"Connecting...\" until events flow again",
       both,
       [](Program& p) {
         const qint64 id = organizationOf(p.link());
         ASSERT_EQ(connectionShown(p, id), "");
         p.server().failPolls(3, 502, QStringLiteral("BAD_GATEWAY"));
         wakePoll(p.server());
         EXPECT_TRUE(waitFor([&] { return connectionShown(p, id) == "Connecting..."; }, 10s))
             << connectionShown(p, id).toStdString();
         // Events flow again: one every two seconds ends each long poll.
         QElapsedTimer sent;
         sent.start();
         EXPECT_TRUE(waitFor(
             [&] {
               if (sent.elapsed() > 2000) {
                 wakePoll(p.server());
                 sent.restart();
               }
               return connectionShown(p, id) == "";
             },
             30s))
             << connectionShown(p, id).toStdString();
       }},
      {"organization tile", "its registration answers wrongly", "\"Not connected:\" with the reason, gone once it registers",
       both,
       [](Program& p) {
         const qint64 id = organizationOf(p.link());
         ASSERT_EQ(connectionShown(p, id), "");
         p.server().failRegistrations(3);
         p.server().expireAllQueues();
         EXPECT_TRUE(waitFor([&] { return connectionShown(p, id).startsWith("Not connected: "); }, 15s))
             << connectionShown(p, id).toStdString();
         EXPECT_GT(connectionShown(p, id).size(), QStringLiteral("Not connected: ").size()) << "no reason given";
         EXPECT_TRUE(waitFor([&] { return connectionShown(p, id) == ""; }, 30s)) << connectionShown(p, id).toStdString();
       }},
      {"organization tile", "select an organization whose server is silent (accepts, never answers)",
       "\"Connecting...\", then \"The server does not answer\" with Retry; no user or chat of the other one; Retry "
       "loads its chats once it answers",
       wideOnly,
       [](Program& p) {
         silentServer() = p.startServer();
         const QString link = QStringLiteral("https://127.0.0.1:%1").arg(silentServer()->port());
         ASSERT_NO_FATAL_FAILURE(addSecondOrganization(p, link));
         p.home();
         const qint64 first = organizationOf(p.link());
         const qint64 silent = organizationOf(link);
         // Back to the first organization, its user and its chats.
         ASSERT_TRUE(p.click(QStringLiteral("organizationItem_%1").arg(first)));
         QQuickItem* profile = p.await("profileName");
         ASSERT_NE(profile, nullptr);
         ASSERT_TRUE(waitFor([&] { return !text(profile).isEmpty() && !text(profile).contains("Desdemona"); }, 20s))
             << text(profile).toStdString();
         const QString firstUser = text(profile);
         ASSERT_TRUE(waitFor([&] { return p.shown("chatRow") != nullptr; }, 15s));

         silentServer()->pause();
         ASSERT_TRUE(p.click(QStringLiteral("organizationItem_%1").arg(silent)));
         // Every look until the reason shows: neither the other user nor any chat.
         QStringList leaked;
         bool connecting = false;
         const bool reason = waitFor(
             [&] {
               if (QQuickItem* name = p.shown("profileName"); name && text(name) == firstUser) leaked.append(firstUser);
               if (p.shown("chatRow")) leaked.append("a chat row");
               connecting = connecting || p.shown("messengerConnecting") != nullptr;
               return p.shown("noAnswerBanner") != nullptr;
             },
             25s);
         EXPECT_TRUE(reason) << "no reason shown";
         EXPECT_TRUE(leaked.isEmpty()) << leaked.join(", ").toStdString();
         EXPECT_TRUE(connecting);
         EXPECT_EQ(p.shown("folderIsEmpty"), nullptr);
         EXPECT_NE(p.shown("noAnswerRetry"), nullptr);

         // Once it answers the home loads by itself and the banner goes: Retry while it is silent.
         ASSERT_TRUE(p.click("noAnswerRetry"));
         silentServer()->resume();
         EXPECT_TRUE(waitFor([&] { return p.shown("chatRow") != nullptr; }, 25s));
         EXPECT_EQ(p.shown("noAnswerBanner"), nullptr);

         // Removed again from its tile's menu: the first organization is selected, with its own chats.
         ASSERT_TRUE(p.click(QStringLiteral("organizationItem_%1").arg(silent), Qt::RightButton));
         ASSERT_TRUE(p.click("deleteOrganizationButton"));
         auto* organizations = holder<OrganizationsCubit>();
         EXPECT_TRUE(waitFor([&] { return organizations->state().organizations.size() == 1; }, 20s));
         EXPECT_TRUE(waitFor([&] { return text(profile) == firstUser && p.shown("chatRow") != nullptr; }, 20s))
             << text(profile).toStdString();
         silentServer().reset();
       }},
      {"top bar", "+ (add organization), link, sign-in as another user",
       "the new organization is switched to and shows its user", wideOnly,
       [](Program& p) {
         const auto second = p.startServer();
         const QString link = QStringLiteral("https://127.0.0.1:%1").arg(second->port());
         addSecondOrganization(p, link);
         if (::testing::Test::HasFatalFailure()) return;
         auto* organizations = holder<OrganizationsCubit>();
         ASSERT_TRUE(waitFor([&] { return organizations->state().organizations.size() == 2; }, 10s));
         QQuickItem* profile = p.await("profileName");
         ASSERT_NE(profile, nullptr);
         EXPECT_TRUE(waitFor([&] { return text(profile).contains("Desdemona"); }, 10s)) << text(profile).toStdString();
         p.home();
         // Both tiles draw their server's icon, not initials.
         for (const bool other : {false, true}) {
           QQuickItem* shownTile = tile(p, organizationOf(p.link(), other));
           ASSERT_NE(shownTile, nullptr) << other;
           auto* initials = shownTile->findChild<QQuickItem*>(QStringLiteral("organizationInitials"));
           ASSERT_NE(initials, nullptr) << other;
           EXPECT_TRUE(waitFor([&] { return !initials->isVisible(); }, 10s))
               << (other ? "the added" : "the first") << " organization shows " << text(initials).toStdString();
         }
       }},
      // The row before added an organization whose server is gone with that row.
      // Its machine refuses the connections while the network is up: that, not "Waiting for network".
      {"organization tile", "the selected organization's server goes away",
       "a dot and \"The server refuses connections\"", wideOnly,
       [](Program& p) {
         const qint64 id = organizationOf(p.link(), true);
         ASSERT_GT(id, 0) << "no second organization";
         EXPECT_TRUE(waitFor([&] { return connectionShown(p, id) == "The server refuses connections"; }, 30s))
             << connectionShown(p, id).toStdString();
         EXPECT_EQ(connectionShown(p, organizationOf(p.link())), "");
       }},
      {"organization tile", "a background organization's server refuses the key (401)",
       "signed out once: \"Not signed in\" on its tile, the server asked nothing more, the selected one untouched",
       wideOnly,
       [](Program& p) {
         const qint64 id = organizationOf(p.link());
         ASSERT_EQ(connectionShown(p, id), "");
         p.server().failPolls(1, 401, QStringLiteral("UNAUTHORIZED"));
         wakePoll(p.server());
         ASSERT_TRUE(waitFor([&] { return connectionShown(p, id) == "Not signed in"; }, 15s))
             << connectionShown(p, id).toStdString();
         const auto since = p.mark();
         QTest::qWait(3000);
         EXPECT_FALSE(p.requested(since, "GET", "/api/v1/events"));
         EXPECT_FALSE(p.requested(since, "POST", "/api/v1/register"));
         EXPECT_EQ(connectionShown(p, id), "Not signed in");
         EXPECT_NE(p.shown("listPane"), nullptr) << "the selected organization left its home";
       }},
      {"organization tile menu", "Delete organization on every organization, the last one too",
       "the link page: no organization's home stays on screen", wideOnly,
       [](Program& p) {
         auto* organizations = holder<OrganizationsCubit>();
         while (!organizations->state().organizations.isEmpty()) {
           const qsizetype count = organizations->state().organizations.size();
           const qint64 id = organizations->state().organizations.last().id;
           QQuickItem* item = tile(p, id);
           ASSERT_NE(item, nullptr);
           ASSERT_TRUE(p.click(item->objectName(), Qt::RightButton));
           ASSERT_NE(p.await("deleteOrganizationButton"), nullptr);
           ASSERT_TRUE(p.click("deleteOrganizationButton"));
           ASSERT_TRUE(waitFor([&] { return organizations->state().organizations.size() < count; }, 20s));
         }
         EXPECT_NE(p.await("linkField", 15s), nullptr) << "not on the link page";
         EXPECT_EQ(p.shown("listPane"), nullptr);
         EXPECT_EQ(p.shown("chatRow"), nullptr);
       }},
  };
}

}  // namespace
}  // namespace e2e

/*
 * Walks the profile and settings pages of a running, signed-in program by real clicks and keys,
 * and judges the outcome by what is shown, by the requests the server received, and by the
 * clipboard, files and opened links. A table row gives the place, the action, the expected result,
 * the window widths it applies to and the walk itself. Rows run against one shared session, so
 * those that change the theme, palette, sorting or language end by putting the starting value
 * back. The helpers above the table do the navigation that many rows begin with, and differ by
 * width: a panel when wide, stacked pages when narrow.
 */
#include "e2e/builds_host.h"
#include "e2e/rows.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace e2e {
namespace {

// The settings: wide, the profile chip opens them in the panel; narrow, the last tab of the bottom bar.
void openSettings(Program& p) {
  // A failed ASSERT leaves only this helper, not the row that called it: the failure is recorded
  // and the caller goes on to its next line. Wide, the chip is a toggle, so the panel must be
  // closed on entry or this press would close it.
  ASSERT_TRUE(p.click(p.narrow() ? "bottomBarItem_4" : "profileChip"));
  // The tab keeps the page it was left on (personal information); its back goes to the settings.
  if (p.narrow() && p.top("branch4") != QLatin1String("Profile")) {
    ASSERT_TRUE(p.click("appBarBack"));
    EXPECT_TRUE(waitFor([&] { return p.top("branch4") == QLatin1String("Profile"); }, 5s));
  }
  // Both widths end on the same view, so callers can click a settings row without asking which
  // layout is in use.
  ASSERT_NE(p.await("profileSettingsView"), nullptr);
}

// The connections page: Get connections, then the first connection's button that stops it; waits for the queue's
// deletion and for the program to register again.
void stopConnection(Program& p, const QString& button) {
  openSettings(p);
  ASSERT_TRUE(p.click("connectionsRow"));
  // The connections page carries the screen name "Logs"; the page behind logsRow is "LogConsole".
  // The two are easily mixed up.
  ASSERT_TRUE(waitFor([&] { return p.top() == "Logs"; }, 5s)) << p.top().toStdString();
  ASSERT_TRUE(p.click("getConnections"));
  ASSERT_NE(p.await("connection_0"), nullptr);
  // Marked before the press, so that the registration made when the program first connected cannot
  // satisfy the waits below.
  const auto since = p.mark();
  ASSERT_TRUE(p.click(button));
  // Requests are matched by method and by the end of the path, so a prefix before "/events" does
  // not matter.
  EXPECT_TRUE(waitFor([&] { return p.requested(since, "DELETE", "/events"); }, 5s));
  // Counted from the same mark as the deletion, with a longer limit because the program has to
  // notice the lost queue and connect again by itself.
  EXPECT_TRUE(waitFor([&] { return p.requested(since, "POST", "/register"); }, 15s)) << "not connected again";
  ASSERT_TRUE(p.click("logsBack"));
}

// A settings row opens its page: wide, in the panel's own navigator; narrow, as a page of the application.
void openPage(Program& p, const QString& row, const QString& wideName, const QString& narrowScreen) {
  // The two names are of different kinds: wideName is an object name looked up among the shown
  // items, narrowScreen is the screenName of a stack's current page.
  openSettings(p);
  ASSERT_TRUE(p.click(row));
  if (p.narrow()) {
    // Personal information is a page of the profile tab; the others go over the whole window.
    EXPECT_TRUE(waitFor([&] { return p.top() == narrowScreen || p.top("branch4") == narrowScreen; }, 5s))
        << p.top().toStdString() << " / " << p.top("branch4").toStdString();
  } else {
    // Wide, the page does not replace the current item of the application's stack, so its presence
    // is judged by the item itself.
    EXPECT_NE(p.await(wideName), nullptr);
  }
}

// The profile and the settings pages.
E2E_TABLE(profile, Stage::signedIn) {
  // Rows marked both run wide and narrow, so their walks ask p.narrow() wherever the layouts
  // differ.
  return {
      {"top bar", "profile chip, twice", "the settings open in the panel, then close", wideOnly,
       [](Program& p) {
         openSettings(p);
         // openSettings has already waited for the view, so this press meets an open panel and
         // closes it.
         ASSERT_TRUE(p.click("profileChip"));
         EXPECT_TRUE(p.gone("profileSettingsView"));
       }},
      {"settings", "close", "the panel closes", wideOnly,
       [](Program& p) {
         openSettings(p);
         ASSERT_TRUE(p.click("profileClose"));
         EXPECT_TRUE(p.gone("profileSettingsView"));
       }},
      {"bottom bar", "Profile tab", "the settings page", narrowOnly,
       [](Program& p) {
         openSettings(p);
         EXPECT_EQ(p.top("branch4"), "Profile");
       }},
      {"settings", "Personal information", "the user's own details", both,
       [](Program& p) {
         openPage(p, "personalInfoRow", "profilePersonalInfoPage", "ProfilePersonalInfoPage");
         QQuickItem* name = p.await("personalInfoName");
         ASSERT_NE(name, nullptr);
         // The label is polled rather than read once, as it can be on screen before the user's
         // details have filled it.
         EXPECT_TRUE(waitFor([&] { return text(name).contains("Iago"); }, 5s)) << text(name).toStdString();
       }},
      {"personal information", "Share profile", "the profile's link is on the clipboard", both,
       [](Program& p) {
         openPage(p, "personalInfoRow", "profilePersonalInfoPage", "ProfilePersonalInfoPage");
         // A known text goes in first, so a link copied earlier cannot pass for the result of this
         // press.
         QGuiApplication::clipboard()->setText(QStringLiteral("before"));
         // Narrow, Share sits in the page's bar.
         ASSERT_TRUE(p.click(p.narrow() ? "shareProfileTop" : "shareProfileEntry"));
         // Only the start is compared: the server's port differs between runs, so the expected
         // base comes from p.link() and not from a constant.
         EXPECT_TRUE(waitFor([&] { return QGuiApplication::clipboard()->text().startsWith(p.link()); }, 3s))
             << QGuiApplication::clipboard()->text().toStdString();
       }},
      {"personal information", "Edit status", "the status dialog; Escape closes it", both,
       [](Program& p) {
         openPage(p, "personalInfoRow", "profilePersonalInfoPage", "ProfilePersonalInfoPage");
         ASSERT_TRUE(p.click("editStatusButton"));
         // The dialog has to be up before Escape is sent, since the key goes to the window and
         // acts on whatever is open then.
         EXPECT_NE(p.await("editStatusDialog"), nullptr);
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("editStatusDialog"));
       }},
      {"settings", "Theme, then dark mode twice", "the theme page; the mode changes and changes back", both,
       [](Program& p) {
         openPage(p, "themeSettingsRow", "themeSettingsView", "ThemeSettings");
         QQuickItem* view = p.await("themeSettingsView");
         ASSERT_NE(view, nullptr);
         const bool dark = view->property("dark").toBool();
         // Works from either starting mode: if dark is false at first, the presses are expected to
         // give true, then false, which leaves the mode as it was found.
         for (const bool expected : {!dark, dark}) {
           ASSERT_TRUE(p.click("darkModeRow"));
           EXPECT_TRUE(waitFor([&] { return view->property("dark").toBool() == expected; }, 3s));
         }
       }},
      {"settings", "Chat sorting", "the sorting dialog; Escape closes it", both,
       [](Program& p) {
         openSettings(p);
         ASSERT_TRUE(p.click("chatSortingRow"));
         EXPECT_NE(p.await("chatSortingDialog"), nullptr);
         p.key(Qt::Key_Escape);
         EXPECT_TRUE(p.gone("chatSortingDialog"));
       }},
      {"personal information", "Edit status → the emoji button, an emoji; a preset, Save",
       "the emoji sheet opens and closes with the pick; Save sends the status with that emoji", both,
       [](Program& p) {
         openPage(p, "personalInfoRow", "profilePersonalInfoPage", "ProfilePersonalInfoPage");
         ASSERT_TRUE(p.click("editStatusButton"));
         ASSERT_NE(p.await("editStatusDialog"), nullptr);
         ASSERT_TRUE(p.click("statusPreset_1"));
         ASSERT_TRUE(p.click("statusEmojiButton"));
         ASSERT_NE(p.await("statusEmojiSheet"), nullptr);
         // A null field needs no check of its own: await records the failure and typeInto returns
         // false for null.
         ASSERT_TRUE(p.typeInto(p.await("emojiSearch"), "rocket"));
         // Found by object name or by accessible name, the one a screen reader would speak.
         QQuickItem* rocket = p.await("rocket");
         ASSERT_NE(rocket, nullptr);
         p.click(rocket);
         EXPECT_TRUE(p.gone("statusEmojiSheet"));
         // Marked after the pick and just before Save, so only what Save sends can count.
         const auto since = p.mark();
         ASSERT_TRUE(p.click("statusSave"));
         // The text is searched for in the decoded body and in the query, so the emoji's name may
         // stand anywhere in the request.
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "POST", "/users/me/status", "rocket"); }, 5s));
         EXPECT_TRUE(p.gone("editStatusDialog"));
       }},
      {"personal information", "Edit status → Cancel; → a preset, Save", "Cancel closes and sends nothing; Save sends the preset's status to the server", both,
       [](Program& p) {
         openPage(p, "personalInfoRow", "profilePersonalInfoPage", "ProfilePersonalInfoPage");
         // One mark serves both halves: nothing may be posted from here until after Cancel, and
         // then Save's request must appear.
         const auto since = p.mark();
         ASSERT_TRUE(p.click("editStatusButton"));
         ASSERT_NE(p.await("editStatusDialog"), nullptr);
         ASSERT_TRUE(p.click("statusCancel"));
         EXPECT_TRUE(p.gone("editStatusDialog"));
         // That nothing is sent cannot be waited for, so a stray request gets 300 ms to arrive
         // before the check.
         QTest::qWait(300);
         EXPECT_FALSE(p.requested(since, "POST", "/users/me/status"));
         ASSERT_TRUE(p.click("editStatusButton"));
         ASSERT_NE(p.await("editStatusDialog"), nullptr);
         ASSERT_TRUE(p.click("statusPreset_0"));
         QQuickItem* field = p.await("statusField");
         ASSERT_NE(field, nullptr);
         // Read before Save, because the field goes away with the dialog.
         const QString preset = text(field);
         EXPECT_FALSE(preset.isEmpty());
         ASSERT_TRUE(p.click("statusSave"));
         EXPECT_TRUE(p.gone("editStatusDialog"));
         // The body is percent-decoded with plus signs turned into spaces, so a preset of several
         // words still matches.
         EXPECT_TRUE(waitFor([&] { return p.requested(since, "POST", "/users/me/status", preset); }, 5s));
       }},
      {"personal information", "close (wide) / back (narrow)", "the page goes; wide, the settings close with it; narrow, the settings list shows", both,
       [](Program& p) {
         openPage(p, "personalInfoRow", "profilePersonalInfoPage", "ProfilePersonalInfoPage");
         if (p.narrow()) {
           ASSERT_TRUE(p.click("appBarBack"));
           EXPECT_TRUE(waitFor([&] { return p.top("branch4") == QLatin1String("Profile"); }, 5s)) << p.top("branch4").toStdString();
         } else {
           ASSERT_TRUE(p.click("personalInfoClose"));
           EXPECT_TRUE(p.gone("profilePersonalInfoPage"));
         }
       }},
      {"settings", "Chat sorting → a box, Save; again → the box back, Save; → Cancel",
       "each Save keeps the choice and closes the dialog; Cancel closes it", both,
       [](Program& p) {
         // Holds the box's state as first found. If it starts unchecked, round 0 saves it checked;
         // round 1 must then open checked, and saves it unchecked again.
         bool first = false;
         for (int round = 0; round < 2; ++round) {
           SCOPED_TRACE(round);
           openSettings(p);
           ASSERT_TRUE(p.click("chatSortingRow"));
           QQuickItem* box = p.await("personalFirstBox");
           ASSERT_NE(box, nullptr);
           if (round == 0) first = box->property("checked").toBool();
           // The check tells in round 1, where a newly opened dialog has to show what round 0
           // saved.
           EXPECT_EQ(box->property("checked").toBool(), round == 0 ? first : !first) << "the saved choice is not shown";
           p.click(box);
           EXPECT_TRUE(waitFor([&] { return box->property("checked").toBool() == (round == 0 ? !first : first); }, 2s));
           ASSERT_TRUE(p.click("chatSortingSave"));
           EXPECT_TRUE(p.gone("chatSortingDialog"));
           // Closes the settings as well: wide, the next openSettings would otherwise press the
           // chip on an open panel and close it.
           p.home();
         }
         openSettings(p);
         ASSERT_TRUE(p.click("chatSortingRow"));
         ASSERT_NE(p.await("chatSortingDialog"), nullptr);
         ASSERT_TRUE(p.click("chatSortingCancel"));
         EXPECT_TRUE(p.gone("chatSortingDialog"));
       }},
      {"theme settings", "each palette row, then the first again", "the palette chosen is the one shown as chosen", both,
       [](Program& p) {
         openPage(p, "themeSettingsRow", "themeSettingsView", "ThemeSettings");
         QQuickItem* view = p.await("themeSettingsView");
         ASSERT_NE(view, nullptr);
         // The choice is read from the object behind the view, which names the selected palette by
         // id, and not from the colours on screen.
         auto* theme = view->property("themeCubit").value<QObject*>();
         ASSERT_NE(theme, nullptr);
         const QVariantList palettes = theme->property("palettes").toList();
         // With a single palette no press could change the selection, and the walk would prove
         // nothing.
         ASSERT_GE(palettes.size(), 2);
         const QString before = theme->property("selectedPaletteId").toString();
         QStringList ids;
         for (const QVariant& palette : palettes) ids << palette.toMap().value("id").toString();
         // The starting palette moves to the end. With A, B, C and A selected the order becomes B,
         // C, A, so every press changes the selection and the last restores it.
         ids.removeAll(before);
         ids << before;
         for (const QString& id : ids) {
           SCOPED_TRACE(id.toStdString());
           ASSERT_TRUE(p.click("paletteRow_" + id));
           EXPECT_TRUE(waitFor([&] { return theme->property("selectedPaletteId").toString() == id; }, 3s));
         }
       }},
      {"settings", "Browse builds, Refresh, a build, back",
       "the builds page; Refresh asks the update host for its digest, then its index, and lists the builds it "
       "publishes; a build without a bundle for this system says so; back leaves the page",
       both,
       [](Program& p) {
         openSettings(p);
         ASSERT_TRUE(p.click("browseBuildsRow"));
         if (p.narrow()) {
           EXPECT_TRUE(waitFor([&] { return p.top() == "UpdateForce"; }, 5s)) << p.top().toStdString();
         } else {
           EXPECT_NE(p.await("updateView"), nullptr);
         }
         // The check at start found no builds on the walk's server; this host has two.
         BuildsHost host;
         // The update host keeps its own record of fetches, apart from the requests that
         // p.requested searches.
         const auto since = host.mark();
         ASSERT_TRUE(p.click("updateRefresh"));
         // Both fetches are required after the mark; the condition does not look at which came
         // first.
         EXPECT_TRUE(waitFor([&] {
           return host.fetched(since, "tavrel-index.json.sha256") && host.fetched(since, "tavrel-index.json");
         }, 10s));
         // The dev channel shows first, with its one build; the stable one has two, the running one the latest.
         QQuickItem* dev = p.await("release_0", 10s);
         ASSERT_NE(dev, nullptr);
         EXPECT_EQ(text(firstNamed(dev, "releaseVersion")), "0.2.0 (walk)");
         // Checked at once, without a wait: release_0 is already shown, so the channel's list has
         // been filled.
         EXPECT_EQ(p.shown("release_1"), nullptr);
         // The channel is picked by its visible label, which works because names are also matched
         // against the accessible name.
         ASSERT_TRUE(p.click("Stable"));
         EXPECT_NE(p.await("release_1"), nullptr);
         // Asked for again, since release_0 names the first row of whichever channel is shown, and
         // that is now the stable one.
         QQuickItem* newest = p.await("release_0");
         ASSERT_NE(newest, nullptr);
         EXPECT_NE(firstNamed(newest, "releaseLatestBadge"), nullptr);
         // A build with no bundle for this system: the press says so and downloads nothing.
         p.click(p.await("release_1"));
         QQuickItem* error = p.await("updateErrorText");
         ASSERT_NE(error, nullptr);
         EXPECT_EQ(error->property("text").toString(), "This version has no download for this system.");
         ASSERT_TRUE(p.click("updateBack"));
         if (p.narrow()) {
           // Only the leaving is checked, not which page comes next.
           EXPECT_TRUE(waitFor([&] { return p.top() != "UpdateForce"; }, 5s)) << p.top().toStdString();
         } else {
           EXPECT_TRUE(p.gone("updateView"));
         }
       }},
      // Not walked: Restart after a build is installed. It ends this program and starts the installed one; the update
      // view tests press it with the process start stubbed.
      {"log console and connections", "their back buttons; Get connections", "each page goes back; Get connections lists this organization's connection", both,
       [](Program& p) {
         openSettings(p);
         ASSERT_TRUE(p.click("logsRow"));
         ASSERT_TRUE(waitFor([&] { return p.top() == "LogConsole"; }, 5s)) << p.top().toStdString();
         ASSERT_TRUE(p.click("logConsoleBack"));
         EXPECT_TRUE(waitFor([&] { return p.top() != "LogConsole"; }, 5s)) << p.top().toStdString();
         // Starts the second half from the chats with the panel closed, as openSettings needs.
         p.home();
         openSettings(p);
         ASSERT_TRUE(p.click("connectionsRow"));
         ASSERT_TRUE(waitFor([&] { return p.top() == "Logs"; }, 5s)) << p.top().toStdString();
         ASSERT_TRUE(p.click("getConnections"));
         QQuickItem* list = p.await("connectionList");
         ASSERT_NE(list, nullptr);
         // The list can be shown while still empty, so its count is polled until the connections
         // have come in.
         EXPECT_TRUE(waitFor([&] { return list->property("count").toInt() > 0; }, 5s));
         ASSERT_TRUE(p.click("logsBack"));
         EXPECT_TRUE(waitFor([&] { return p.top() != "Logs"; }, 5s)) << p.top().toStdString();
       }},
      {"connections page", "Download; Share → the sheet's Share",
       "Download copies the log file into the downloads folder; the sheet names the log file, and its Share opens the "
       "file's folder and puts the path on the clipboard",
       both,
       [](Program& p) {
         openSettings(p);
         ASSERT_TRUE(p.click("connectionsRow"));
         ASSERT_TRUE(waitFor([&] { return p.top() == "Logs"; }, 5s)) << p.top().toStdString();
         // The platform's downloads folder, or Downloads in the home folder; a desktop has one.
         ASSERT_TRUE(QDir::home().mkpath("Downloads"));
         const QStringList copies{
             QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)).filePath("tavrel_logs"),
             QDir::home().filePath("Downloads/tavrel_logs")};
         // Copies from an earlier press are removed, so a file found below was written by this
         // one.
         for (const QString& copy : copies) QFile::remove(copy);
         ASSERT_TRUE(p.click("downloadLogs"));
         EXPECT_TRUE(waitFor([&] {
           // QFileInfo gives size 0 for a missing file, so one comparison asks both that the copy
           // exists and that it has content.
           return std::any_of(copies.cbegin(), copies.cend(), [](const QString& copy) { return QFileInfo(copy).size() > 0; });
         }, 5s)) << copies.join(", ").toStdString();

         // Set up before the press, so that the folder opened by Share is recorded here.
         OpenedUrls opened(QStringLiteral("file"));
         QGuiApplication::clipboard()->setText(QStringLiteral("before"));
         ASSERT_TRUE(p.click("shareLogs"));
         QQuickItem* path = p.await("shareSheetPath");
         ASSERT_NE(path, nullptr);
         // The sheet can appear before its path is filled in; an empty text read now would spoil
         // the checks that follow.
         ASSERT_TRUE(waitFor([&] { return !text(path).isEmpty(); }, 3s));
         const QString log = text(path);
         EXPECT_TRUE(QFileInfo(log).isFile()) << log.toStdString();
         ASSERT_TRUE(p.click("shareSheetShare"));
         EXPECT_TRUE(p.gone("shareSheet"));
         // An ASSERT, because first() on an empty list is not allowed.
         ASSERT_EQ(opened.urls.size(), 1);
         // absolutePath() drops the file name: for a log at /a/b.log the opened link must be the
         // folder /a.
         EXPECT_EQ(opened.urls.first(), QUrl::fromLocalFile(QFileInfo(log).absolutePath()));
         EXPECT_EQ(QGuiApplication::clipboard()->text(), log);
         ASSERT_TRUE(p.click("logsBack"));
       }},
      {"connections page", "Get connections, a connection's Disconnect",
       "the organization's event connection stops (its queue is deleted on the server); the program then registers a "
       "new one",
       both, [](Program& p) { stopConnection(p, "disconnect_0"); }},
      {"connections page", "Get connections, a connection's Delete",
       "the organization's event connection stops (its queue is deleted on the server); the program then registers a "
       "new one",
       both, [](Program& p) { stopConnection(p, "delete_0"); }},
      {"settings", "Language → Russian, then English", "the settings speak Russian, then English again", both,
       [](Program& p) {
         openSettings(p);
         QQuickItem* logout = p.await("logoutRow");
         ASSERT_NE(logout, nullptr);
         // The label found at the start is the reference, so no translated text has to be written
         // here.
         const QString english = text(logout);
         // Down moves to the next language and Up returns, which leaves later rows with the
         // language they expect.
         for (const int key : {Qt::Key_Down, Qt::Key_Up}) {
           QQuickItem* language = p.await("languageDropDown");
           ASSERT_NE(language, nullptr);
           p.click(language);
           // The drop-down needs a moment to open before it takes the arrow key.
           QTest::qWait(300);
           p.key(key);
           p.key(Qt::Key_Return);
           // One condition covers both rounds: after Down the label must differ from the
           // reference, after Up it must equal it. The row is looked up on each poll, so no old
           // item is held across the language change.
           EXPECT_TRUE(waitFor([&] { return (text(p.shown("logoutRow")) != english) == (key == Qt::Key_Down); }, 3s))
               << text(p.shown("logoutRow")).toStdString();
         }
         EXPECT_EQ(text(p.shown("logoutRow")), english);
       }},
      // Not walked: the sound's play button (it plays the chosen sound; nothing shows) and Log out (it ends the
      // session every later row needs; the sign-out itself is tested with the sign-in state).
      {"settings", "Logs and Connections", "the log console, and the connection log", both,
       [](Program& p) {
         for (const auto& [row, screen] : std::vector<std::pair<QString, QString>>{{"logsRow", "LogConsole"},
                                                                                 {"connectionsRow", "Logs"}}) {
           SCOPED_TRACE(row.toStdString());
           openSettings(p);
           ASSERT_TRUE(p.click(row));
           EXPECT_TRUE(waitFor([&] { return p.top() == screen; }, 5s)) << p.top().toStdString();
           // Leaves the page and closes the panel, so the next round's openSettings starts from
           // the chats.
           p.home();
         }
       }},
  };
}

}  // namespace
}  // namespace e2e

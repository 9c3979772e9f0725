/*
 * Drives the screens that come before a signed-in session: entering an organization's link, and
 * choosing web sign-in on the form that follows. A row names the screen, the action, the expected
 * result and the layouts it runs in, and its lambda performs the steps on the running Program by
 * item name. Checks made in the field itself are read at once, while results that depend on a
 * server or a screen change are polled with a time limit.
 */
#include "e2e/rows.h"

#include <QClipboard>
#include <QGuiApplication>
#include "navigation/app_router.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace e2e {
namespace {

// The organization link entry, before any organization is stored.
E2E_TABLE(linkEntry, Stage::linkEntry) {
  return {
      {"link entry", "link field: bare host", "hint to add https://, Add disabled", both,
       [](Program& p) {
         QQuickItem* field = p.await("linkField");
         ASSERT_NE(field, nullptr);
         field->setProperty("text", p.link().mid(8));
         EXPECT_EQ(text(field, "errorText"), "Add https:// at the start of the link");
         EXPECT_FALSE(p.shown("addButton")->isEnabled());
         field->setProperty("text", "http://" + p.link().mid(8));
         EXPECT_EQ(text(field, "errorText"), "The link must start with https://");
         // A scheme with nothing after it gets its own message, different from a missing or wrong
         // scheme.
         field->setProperty("text", "https://");
         EXPECT_EQ(text(field, "errorText"), "The link has no server address");
       }},
      {"link entry", "Add with a server that does not answer", "stays, says the server does not answer", both,
       [](Program& p) {
         QQuickItem* field = p.await("linkField");
         // The step counts on nothing listening at this loopback port, so the attempt fails
         // without leaving the machine.
         field->setProperty("text", "https://127.0.0.1:9");
         p.click("addButton");
         EXPECT_TRUE(waitFor([&] { return text(field, "errorText") == "The server does not answer"; }, 10s))
             << "error: " << text(field, "errorText").toStdString() << " busy: "
             << p.shown("pasteBaseUrlView")->property("busy").toBool();
         EXPECT_EQ(p.top(), "PasteBaseUrl");
       }},
      {"link entry", "Add with a server that is no chat server", "stays, says so", both,
       [](Program& p) {
         QQuickItem* field = p.await("linkField");
         // The host is the working test server, so something does answer, but not with a chat
         // server's settings under this path.
         field->setProperty("text", p.link() + "/not-here");
         const auto since = p.mark();
         p.click("addButton");
         EXPECT_TRUE(waitFor([&] { return text(field, "errorText") == "There is no chat server at this link"; }, 10s))
             << text(field, "errorText").toStdString();
         EXPECT_TRUE(p.requested(since, "GET", "/not-here/api/v1/server_settings"));
         EXPECT_EQ(p.top(), "PasteBaseUrl");
       }},
  };
}

// The sign-in form, before the password.
E2E_TABLE(signInForm, Stage::signInForm) {
  return {
      {"sign-in", "Login with (web) and no browser", "the link to copy, then the code screen", both,
       [](Program& p) {
         ASSERT_TRUE(p.click("externalMethodButton"));
         QQuickItem* link = p.await("webSignInLink");
         ASSERT_NE(link, nullptr);
         EXPECT_TRUE(text(link).startsWith(p.link())) << text(link).toStdString();
         EXPECT_TRUE(text(link).contains("desktop_flow_otp=")) << text(link).toStdString();
         // The form must still be there: the link stays until the person asks for the code screen.
         EXPECT_NE(p.shown("emailField"), nullptr) << "went on without showing the link";
         ASSERT_TRUE(p.click("copyWebSignInLink"));
         EXPECT_EQ(QGuiApplication::clipboard()->text(), text(link));
         ASSERT_TRUE(p.click("enterWebSignInCode"));
         EXPECT_TRUE(waitFor([&] { return p.top() == "PasteCodeView"; }, 5s)) << p.top().toStdString();
         ASSERT_TRUE(p.click("pasteCodeBack"));
         EXPECT_TRUE(waitFor([&] { return p.top() != "PasteCodeView" && p.shown("emailField"); }, 5s))
             << "top: " << p.top().toStdString() << " " << AppRouter::router()->location().toStdString();
       }},
  };
}

}  // namespace
}  // namespace e2e

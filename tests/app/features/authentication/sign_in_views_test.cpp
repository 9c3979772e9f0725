// The sign-in form, the pasted-code screen, the link entry and the
// add-organization dialog, loaded offscreen over a real AuthCubit that talks to
// the development server.

#include "core/config/theme/theme.h"
#include "core/qml/tavrel_qml.h"
#include "data/organizations/datasources/organizations_data_source.h"
#include "features/authentication/sign_in_forms.h"
#include "i18n/locale_settings.h"

#include "auth_fixture.h"
#include "support/await.h"
#include "support/devserver.h"
#include "support/frames.h"
#include "support/qml_view.h"
#include "support/requests_settled.h"
#include "support/test_tls.h"

#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QMimeData>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::DevServerTest;
using testing_support::QmlView;
using testing_support::waitUntil;

namespace {

// Types text into the focused item of a window, one key at a time.
void typeText(QWindow* window, const QString& text) {
  for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
}

class SignInViews : public DevServerTest {
 public:
  void SetUp() override {
    DevServerTest::SetUp();
    registerTavrelQmlTypes();
    AppConstants::baseUrl = server().baseUrl();
    AppConstants::selectedOrganizationId.reset();
    parts = std::make_unique<auth_testing::AuthParts>();
    auth = parts->cubit();
  }
  void TearDown() override {
    view.reset();
    auth.reset();
    parts.reset();
    Theme::instance()->setDark(true);
    LocaleSettings::instance().setLocale(AppLocale::en);
    DevServerTest::TearDown();
  }

  // Loads a view of the sign-in folder with the holder set before it completes.
  void load(const QString& file, QSize size = {1280, 720}) {
    view = std::make_unique<QmlView>(tavrelViewUrl(QStringLiteral("features/authentication/view/") + file), size);
    view->window()->setInitialProperties({{"auth", QVariant::fromValue<QObject*>(auth.get())}});
    ASSERT_TRUE(view->load()) << view->errors().toStdString();
    view->window()->requestActivate();
  }
  // Loads QML text (for the dialog, which needs a window to open in).
  void loadText(const QByteArray& qml, QSize size = {1280, 720}) {
    file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/sign_in_XXXXXX.qml"));
    ASSERT_TRUE(file->open());
    file->write(qml);
    file->flush();
    view = std::make_unique<QmlView>(QUrl::fromLocalFile(file->fileName()), size);
    ASSERT_TRUE(view->load()) << view->errors().toStdString();
    view->window()->requestActivate();
  }

  QQuickItem* item(const QString& name) {
    // Popups live under the window's overlay, not under the root.
    for (QQuickItem* found : view->window()->contentItem()->findChildren<QQuickItem*>(name)) {
      if (found->isVisible()) return found;
    }
    return nullptr;
  }
  void click(QQuickItem* target) {
    ASSERT_NE(target, nullptr);
    // Rows place their items when the window polishes; let that happen first.
    ASSERT_TRUE(testing_support::waitForFrame(view->window()));
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(view->window(), Qt::LeftButton, {}, centre.toPoint());
  }
  void typeInto(const QString& field, const QString& text) {
    QQuickItem* target = item(field);
    ASSERT_NE(target, nullptr) << field.toStdString();
    target->forceActiveFocus();
    typeText(view->window(), text);
  }
  QString text(const QString& name, const char* property = "text") {
    QQuickItem* target = item(name);
    return target ? target->property(property).toString() : QStringLiteral("<missing %1>").arg(name);
  }
  int requestsTo(const QString& path) {
    int count = 0;
    for (const auto& r : server().requests()) count += r.toObject()["path"].toString() == path;
    return count;
  }
  // Saves a picture when TAVREL_SCREENSHOT_DIR is set.
  void shoot(const QString& name) {
    const QString folder = qEnvironmentVariable("TAVREL_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    QTest::qWait(450);
    view->window()->grabWindow().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
  }

  auth_testing::SavedCurrentOrganization saved;
  std::unique_ptr<auth_testing::AuthParts> parts;
  std::shared_ptr<AuthCubit> auth;
  std::unique_ptr<QTemporaryFile> file;
  std::unique_ptr<QmlView> view;
};

const QByteArray kDialogHost = R"(
import QtQuick
import Tavrel
Item {
    id: host
    property var results: []
    Component {
        id: dialogComponent
        AddOrganizationDialog {
            onFinished: link => host.results = host.results.concat([link === null ? "<none>" : link])
        }
    }
    // Opened once the window exists, as the scaffold opens it.
    Timer {
        interval: 10
        running: true
        onTriggered: dialogComponent.createObject(host).open()
    }
}
)";

}  // namespace

TEST_F(SignInViews, AuthViewValidatesOnSubmitAndSignsInWithTheTrimmedAddress) {
  load("AuthView.qml");
  QSignalSpy navigated(view->root(), SIGNAL(navigateRequested(QString)));
  // The initial load shows its indicator until the server settings are in.
  ASSERT_TRUE(waitUntil([&] { return item("initialLoadIndicator") == nullptr; }, 10s));

  // An empty form: both messages, nothing sent.
  server().clearRequests();
  click(item("loginButton"));
  EXPECT_EQ(text("emailField", "errorText"), "Please enter your email");
  EXPECT_EQ(text("passwordField", "errorText"), "Password can not be empty");
  ASSERT_TRUE(testing_support::requestsSettled());
  EXPECT_EQ(requestsTo("/api/v1/fetch_api_key"), 0);

  // Tab goes e-mail → password → its eye → Login; a bad address is refused before any request.
  typeInto("emailField", "iago@tavrel");
  QTest::keyClick(view->window(), Qt::Key_Tab);
  EXPECT_TRUE(item("passwordField")->hasActiveFocus());
  typeText(view->window(), "wrong password");
  QTest::keyClick(view->window(), Qt::Key_Tab);
  EXPECT_TRUE(item("passwordVisibilityButton")->hasActiveFocus());
  QTest::keyClick(view->window(), Qt::Key_Tab);
  EXPECT_TRUE(item("loginButton")->hasActiveFocus());
  QTest::keyClick(view->window(), Qt::Key_Return);
  EXPECT_EQ(text("emailField", "errorText"), "Enter a valid email address");
  EXPECT_EQ(text("passwordField", "errorText"), "");
  EXPECT_EQ(requestsTo("/api/v1/fetch_api_key"), 0);

  // A wrong password: the server's message in the error box, as plain text; still on the form.
  item("emailField")->setProperty("text", "  iago@tavrel.test ");
  item("passwordField")->forceActiveFocus();
  QTest::keyClick(view->window(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return item("errorBox") != nullptr; }, 10s));
  EXPECT_FALSE(auth->errorMessage().isEmpty());
  EXPECT_EQ(navigated.count(), 0);
  const auto requests = server().requests();
  ASSERT_FALSE(requests.isEmpty());
  EXPECT_EQ(requests.last().toObject()["body"].toString(), "username=iago%40tavrel.test&password=[redacted]")
      << "the address is trimmed";

  // The right password: on to the messenger.
  item("passwordField")->setProperty("text", server().user().password);
  item("passwordField")->forceActiveFocus();
  QTest::keyClick(view->window(), Qt::Key_Enter);
  ASSERT_TRUE(waitUntil([&] { return navigated.count() == 1; }, 10s));
  EXPECT_EQ(navigated.first().first().toString(), "/messenger");
  EXPECT_TRUE(auth->isAuthorized());
}

// An operation that ends without waiting (the web sign-in only opens the
// browser) reports its end after the caller holds the ticket, so the view can
// tell it apart and open the pasted-code screen.
TEST_F(SignInViews, AnOperationEndingAtOnceReportsAfterItsTicketIsKnown) {
  auth->setUrlOpener([](const QUrl&) { return true; });
  QSignalSpy finished(auth.get(), &AuthCubit::operationFinished);
  const int ticket = auth->startOidcMobileFlowAsync(QStringLiteral("/accounts/login/social/dev"));
  EXPECT_EQ(finished.count(), 0);
  ASSERT_TRUE(finished.wait(2000));
  EXPECT_EQ(finished.first().at(0).toInt(), ticket);
}

TEST_F(SignInViews, PasswordVisibilityButtonFlipsTheFieldAndItsLabel) {
  load("AuthView.qml");
  QQuickItem* button = item("passwordVisibilityButton");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(item("passwordField")->property("echoMode").toInt(), 2);  // TextInput.Password
  EXPECT_EQ(button->property("iconName").toString(), "visibility_off");
  EXPECT_EQ(button->property("toolTip").toString(), "Show password");
  click(button);
  EXPECT_EQ(item("passwordField")->property("echoMode").toInt(), 0);  // TextInput.Normal
  EXPECT_EQ(button->property("iconName").toString(), "visibility");
  EXPECT_EQ(button->property("toolTip").toString(), "Hide password");
}

TEST_F(SignInViews, LinkEntryAppliesTheLinkRuleAndMovesOn) {
  load("PasteBaseUrlView.qml");
  QSignalSpy navigated(view->root(), SIGNAL(navigateRequested(QString)));
  struct Case {
    const char* typed;
    const char* error;
    bool canAdd;
  };
  for (const Case& c : std::initializer_list<Case>{{"", "", false},
                                                    {"   ", "", false},
                                                    {"http://chat.example.com", "The link must start with https://", false},
                                                    {"ftp://chat.example.com", "The link must start with https://", false},
                                                    {"chat.example.com", "Add https:// at the start of the link", false},
                                                    {"chat.example.com:8443/", "Add https:// at the start of the link", false},
                                                    {"https://", "The link has no server address", false},
                                                    {"not a link", "Link is not valid", false},
                                                    {"HTTPS://chat.example.com", "", true},
                                                    {"  https://chat.example.com/  ", "", true}}) {
    SCOPED_TRACE(c.typed);
    item("linkField")->setProperty("text", QString::fromUtf8(c.typed));
    EXPECT_EQ(text("linkField", "errorText"), c.error);
    EXPECT_EQ(item("addButton")->isEnabled(), c.canAdd);
  }
  // Clearing removes the message.
  item("linkField")->setProperty("text", "http://x");
  click(item("clearButton"));
  EXPECT_EQ(text("linkField"), "");
  EXPECT_EQ(text("linkField", "errorText"), "");

  // Pasting: white space changes nothing, a link is checked at once; the clipboard stays.
  QGuiApplication::clipboard()->setText("   ");
  click(item("pasteButton"));
  EXPECT_EQ(text("linkField"), "");
  QGuiApplication::clipboard()->setText(" http://insecure.example ");
  click(item("pasteButton"));
  EXPECT_EQ(text("linkField"), "http://insecure.example");
  EXPECT_EQ(text("linkField", "errorText"), "The link must start with https://");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), " http://insecure.example ");

  // A typed link is checked with its server first: one that does not answer
  // (nothing listens on loopback port 9) keeps the form with the reason.
  item("linkField")->setProperty("text", "  https://127.0.0.1:9/  ");
  item("linkField")->forceActiveFocus();
  QTest::keyClick(view->window(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return text("linkField", "errorText") == "The server does not answer"; }, 10s))
      << text("linkField", "errorText").toStdString();
  EXPECT_TRUE(item("addButton") != nullptr);
  ASSERT_TRUE(testing_support::requestsSettled());
  EXPECT_EQ(navigated.count(), 0);
  EXPECT_FALSE(auth->hasBaseUrl());
  // Editing the link drops the reason.
  item("linkField")->setProperty("text", "https://127.0.0.1:9/x");
  EXPECT_EQ(text("linkField", "errorText"), "");
}

// A chat server over https is accepted and stored; an https server that is no
// chat server is not.
TEST_F(SignInViews, LinkEntryStoresOnlyAChatServersLink) {
  testing_support::TestCertificates certificates;
  certificates.trustInThisProcess();
  testing_support::DevServer::Options options;
  options.extraArguments = {"--tls-cert", certificates.serverCertPath(), "--tls-key", certificates.serverKeyPath()};
  testing_support::DevServer secure(options);
  const QString link = QStringLiteral("https://127.0.0.1:%1").arg(secure.port());
  load("PasteBaseUrlView.qml");
  QSignalSpy navigated(view->root(), SIGNAL(navigateRequested(QString)));
  item("linkField")->setProperty("text", link + "/elsewhere");
  click(item("addButton"));
  ASSERT_TRUE(waitUntil([&] { return text("linkField", "errorText") == "There is no chat server at this link"; }, 10s))
      << text("linkField", "errorText").toStdString();
  EXPECT_EQ(navigated.count(), 0);
  item("linkField")->setProperty("text", " " + link + "/ ");
  click(item("addButton"));
  ASSERT_TRUE(waitUntil([&] { return navigated.count() == 1; }, 10s)) << text("linkField", "errorText").toStdString();
  EXPECT_EQ(navigated.first().first().toString(), "/messenger");
  EXPECT_TRUE(auth->hasBaseUrl());
  EXPECT_EQ(auth->selectedOrganizationBaseUrl(), link);
}

TEST_F(SignInViews, PasteCodeViewGuardsItsButtonAndEmptiesTheClipboardOnlyOfText) {
  load("PasteCodeView.qml");
  // The focused empty field shows its hint under the floating label.
  ASSERT_TRUE(waitUntil([&] { return item("hintText") != nullptr; }, 10s));
  EXPECT_EQ(text("hintText"), "Your code here…");
  // Pushed over another page, the bar leads back to it.
  EXPECT_EQ(item("pasteCodeBack"), nullptr);
  view->root()->setProperty("canGoBack", true);
  QSignalSpy back(view->root(), SIGNAL(backRequested()));
  click(item("pasteCodeBack"));
  EXPECT_EQ(back.count(), 1);

  // Only spaces: no clear button, Login disabled.
  item("codeField")->setProperty("text", "   ");
  EXPECT_EQ(item("clearButton"), nullptr);
  EXPECT_FALSE(item("loginButton")->isEnabled());
  EXPECT_EQ(item("hintText"), nullptr);

  QGuiApplication::clipboard()->setText("  abc123  ");
  click(item("pasteButton"));
  EXPECT_EQ(text("codeField"), "abc123");
  EXPECT_TRUE(item("loginButton")->isEnabled());
  EXPECT_NE(item("clearButton"), nullptr);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "") << "the code does not stay on the clipboard";

  // An image the user copied is not wiped by a paste.
  auto* image = new QMimeData();
  image->setImageData(QImage(4, 4, QImage::Format_RGB32));
  QGuiApplication::clipboard()->setMimeData(image);
  click(item("pasteButton"));
  EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasImage());
  EXPECT_EQ(text("codeField"), "abc123");

  // A code without a web sign-in started: the screen stays and takes the next try.
  QSignalSpy navigated(view->root(), SIGNAL(navigateRequested(QString)));
  click(item("loginButton"));
  ASSERT_TRUE(testing_support::requestsSettled());
  EXPECT_EQ(navigated.count(), 0);
  EXPECT_NE(item("codeField"), nullptr);
}

TEST_F(SignInViews, AddOrganizationDialogGivesTheLinkThePublicServerOrNothing) {
  testing_support::TestCertificates certificates;
  certificates.trustInThisProcess();
  testing_support::DevServer::Options options;
  options.extraArguments = {"--tls-cert", certificates.serverCertPath(), "--tls-key", certificates.serverKeyPath()};
  testing_support::DevServer secure(options);
  const QString secureLink = QStringLiteral("https://127.0.0.1:%1").arg(secure.port());
  struct Case {
    const char* name;
    std::function<void(SignInViews&)> act;
    QString result;
  };
  const std::vector<Case> cases = {
      {"close button", [](SignInViews& t) { t.click(t.item("closeButton")); }, "<none>"},
      {"escape", [](SignInViews&) {}, "<none>"},
      {"typed link and Enter",
       [&](SignInViews& t) {
         t.item("linkField")->setProperty("text", "  " + secureLink + "  ");
         t.item("linkField")->forceActiveFocus();
         QTest::keyClick(t.view->window(), Qt::Key_Return);
       },
       secureLink},
      {"public server", [](SignInViews& t) { t.click(t.item("publicServerTile")); }, SignInForms::publicServerLink()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loadText(kDialogHost);
    ASSERT_TRUE(waitUntil([&] { return item("linkField") != nullptr; }, 10s));
    if (std::string(c.name) == "escape") {
      QTest::keyClick(view->window(), Qt::Key_Escape);
    } else {
      c.act(*this);
    }
    ASSERT_TRUE(waitUntil([&] { return view->root()->property("results").toStringList().size() == 1; }, 10s));
    EXPECT_EQ(view->root()->property("results").toStringList().first(), c.result);
  }

  // An invalid link keeps the dialog open with the message.
  loadText(kDialogHost);
  ASSERT_TRUE(waitUntil([&] { return item("linkField") != nullptr; }, 10s));
  item("linkField")->setProperty("text", "http://chat.example.com");
  item("linkField")->forceActiveFocus();
  QTest::keyClick(view->window(), Qt::Key_Return);
  EXPECT_FALSE(item("addButton")->isEnabled());
  EXPECT_EQ(text("linkField", "errorText"), "The link must start with https://");
  // The message goes under the field; the field's box keeps its height.
  QQuickItem* field = item("linkField");
  EXPECT_GT(field->property("errorSpace").toReal(), 0);
  EXPECT_EQ(field->height() - field->property("errorSpace").toReal(), 56);
  EXPECT_TRUE(view->root()->property("results").toStringList().isEmpty());
  EXPECT_NE(item("linkField"), nullptr) << "the dialog stays open";

  // A link whose server does not answer keeps it open too, with the reason.
  item("linkField")->setProperty("text", "https://127.0.0.1:9");
  item("linkField")->forceActiveFocus();
  QTest::keyClick(view->window(), Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return text("linkField", "errorText") == "The server does not answer"; }, 10s))
      << text("linkField", "errorText").toStdString();
  EXPECT_TRUE(view->root()->property("results").toStringList().isEmpty());
}

// A server that holds its settings answer never holds a link form: a corrected link
// goes at once and the held answer, when it comes, changes nothing; a check that gets
// no answer gives up after its deadline with the reason and gives the button back.
TEST_F(SignInViews, ALinkCheckNeverWaitsPastItsDeadlineAndACorrectedLinkGoesAtOnce) {
  testing_support::TestCertificates certificates;
  certificates.trustInThisProcess();
  testing_support::DevServer::Options options;
  options.extraArguments = {"--tls-cert", certificates.serverCertPath(), "--tls-key", certificates.serverKeyPath()};
  testing_support::DevServer good(options);
  testing_support::DevServer held(options);
  const QString goodLink = QStringLiteral("https://127.0.0.1:%1").arg(good.port());
  const QString heldLink = QStringLiteral("https://127.0.0.1:%1").arg(held.port());
  const auto hold = [&](int ms) { held.delayPath("/api/v1/server_settings", ms); };
  const auto submit = [&](const QString& link) {
    item("linkField")->setProperty("text", link);
    click(item("addButton"));
  };

  hold(2'000);
  for (const bool dialog : {false, true}) {
    SCOPED_TRACE(dialog ? "add-organization dialog" : "link page");
    if (dialog) loadText(kDialogHost);
    else load("PasteBaseUrlView.qml");
    ASSERT_TRUE(waitUntil([&] { return item("linkField") != nullptr; }, 10s));
    QSignalSpy navigated(view->root(), dialog ? SIGNAL(resultsChanged()) : SIGNAL(navigateRequested(QString)));
    submit(heldLink);
    ASSERT_TRUE(waitUntil([&] { return !item("addButton")->isEnabled(); }, 10s)) << "waiting on the held server";
    item("linkField")->setProperty("text", goodLink);
    EXPECT_TRUE(item("addButton")->isEnabled()) << "an edited link can be sent at once";
    click(item("addButton"));
    ASSERT_TRUE(waitUntil([&] { return navigated.count() == 1; }, 10s)) << text("linkField", "errorText").toStdString();
    if (dialog) {
      EXPECT_EQ(view->root()->property("results").toStringList(), QStringList{goodLink});
    } else {
      EXPECT_EQ(auth->selectedOrganizationBaseUrl(), goodLink);
    }
    ASSERT_TRUE(testing_support::requestsSettled());  // the held answer comes and is dropped
    EXPECT_EQ(navigated.count(), 1);
  }

  // No answer at all: the reason after the deadline, and the button back.
  hold(60'000);
  loadText(kDialogHost);
  ASSERT_TRUE(waitUntil([&] { return item("linkField") != nullptr; }, 10s));
  const auto deadline = OrganizationsDataSource::kSettingsDeadline;
  QElapsedTimer clock;  // started before the check's own timer: it never reads less than the check waited
  clock.start();
  submit(heldLink);
  ASSERT_TRUE(waitUntil([&] { return text("linkField", "errorText") == "The server does not answer"; }, deadline + 10s))
      << text("linkField", "errorText").toStdString();
  EXPECT_GE(clock.elapsed(), deadline.count()) << "gave up before the deadline";
  EXPECT_TRUE(item("addButton")->isEnabled());
  EXPECT_TRUE(view->root()->property("results").toStringList().isEmpty());
}

// Pictures of the four forms in both themes, both widths and both languages
// (saved only when TAVREL_SCREENSHOT_DIR is set).
// A link just added knows no name or icon yet: the form takes them from the server settings.
TEST_F(SignInViews, TheFormNamesTheOrganizationFromItsServerSettings) {
  await(auth->saveBaseUrl(server().baseUrl()));
  load("AuthView.qml");
  ASSERT_TRUE(waitUntil([&] { return item("initialLoadIndicator") == nullptr; }, 10s));
  EXPECT_EQ(text("organizationName"), "Tavrel Demo");
  EXPECT_EQ(text("organizationImage", "source"), server().baseUrl() + "/user_avatars/realm/icon.svg?version=1");
  ASSERT_TRUE(waitUntil([&] { return item("organizationImage") != nullptr; }, 10s)) << "the icon loads";
  EXPECT_EQ(item("productLogo"), nullptr);
}

TEST_F(SignInViews, Screenshots) {
  if (qEnvironmentVariableIsEmpty("TAVREL_SCREENSHOT_DIR")) GTEST_SKIP() << "TAVREL_SCREENSHOT_DIR not set";
  await(auth->saveBaseUrl(server().baseUrl()));
  for (AppLocale locale : {AppLocale::en, AppLocale::ru}) {
    LocaleSettings::instance().setLocale(locale);
    const QString language = locale == AppLocale::en ? "en" : "ru";
    for (bool dark : {false, true}) {
      Theme::instance()->setDark(dark);
      for (QSize size : {QSize(1280, 800), QSize(420, 800)}) {
        const QString suffix = QStringLiteral("%1_%2_%3").arg(dark ? "dark" : "light", size.width() > 768 ? "wide" : "narrow", language);
        load("Auth.qml", size);
        waitUntil([&] { return item("initialLoadIndicator") == nullptr; }, 10s);
        click(item("loginButton"));
        shoot("auth_" + suffix);
        // No browser opened: the web sign-in link to copy.
        load("AuthView.qml", size);
        waitUntil([&] { return item("initialLoadIndicator") == nullptr; }, 10s);
        view->root()->setProperty("webLink", server().baseUrl() + "/accounts/login/social/dev?next=%2F&desktop_flow_otp=" +
                                                 QString(64, QLatin1Char('7')));
        EXPECT_TRUE(waitUntil([&] { return item("webSignInLink") != nullptr; }, 10s));
        shoot("auth_web_link_" + suffix);
        load("PasteCodeView.qml", size);
        shoot("paste_code_" + suffix);
        load("PasteBaseUrl.qml", size);
        item("linkField")->setProperty("text", "http://chat.example.com");
        shoot("paste_base_url_" + suffix);
        loadText(kDialogHost, size);
        shoot("add_organization_" + suffix);
      }
    }
  }
}

// A screen reader names every sign-in and link-entry field by its label, the
// password field in both of its echo modes too.
TEST_F(SignInViews, EveryFieldIsNamedByItsLabel) {
  // As with a screen reader running: fields then report their password state too.
  QAccessible::setActive(true);
  const auto nameOf = [this](const char* field) {
    QQuickItem* target = item(QString::fromLatin1(field));
    QAccessibleInterface* accessible = target ? QAccessible::queryAccessibleInterface(target) : nullptr;
    return accessible ? accessible->text(QAccessible::Name) : QStringLiteral("<no interface for %1>").arg(field);
  };
  struct Case {
    const char* file;
    const char* field;
    const char* name;
  };
  for (const Case& c : std::initializer_list<Case>{{"AuthView.qml", "emailField", "Email"},
                                                    {"AuthView.qml", "passwordField", "Password"},
                                                    {"PasteCodeView.qml", "codeField", "Token"},
                                                    {"PasteBaseUrlView.qml", "linkField", "Organization link"}}) {
    SCOPED_TRACE(std::string(c.file) + " " + c.field);
    load(QString::fromLatin1(c.file));
    EXPECT_EQ(nameOf(c.field), c.name);
    if (std::string(c.field) == "passwordField") {
      EXPECT_TRUE(QAccessible::queryAccessibleInterface(item("passwordField"))->state().passwordEdit);
      click(item("passwordVisibilityButton"));
      EXPECT_EQ(nameOf(c.field), c.name);
    }
  }
  loadText(kDialogHost);
  ASSERT_TRUE(waitUntil([&] { return item("linkField") != nullptr; }, 10s));
  EXPECT_EQ(nameOf("linkField"), "Organization link");
  QAccessible::setActive(false);
}

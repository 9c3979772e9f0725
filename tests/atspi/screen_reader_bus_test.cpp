// What a screen reader reads over the desktop's accessibility bus (AT-SPI), not
// only what the in-process interface answers. This program runs on the X11
// platform (under Xvfb), whose bridge publishes the windows on the accessibility
// bus of the test's D-Bus session; pyatspi reads them back from another process.

#include "core/config/app_constants.h"
#include "core/qml/tavrel_qml.h"
#include "features/messages/messages_list_model.h"
#include "services/window/window_activity.h"
#include "i18n/locale_settings.h"

#include "app/features/authentication/auth_fixture.h"
#include "e2e/rows.h"
#include "features/channel_chat/channel_chat_cubit.h"
#include "features/chat/chat_cubit.h"
#include "support/await.h"
#include "support/devserver.h"
#include "support/qml_view.h"
#include "support/test_paths.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QQuickView>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;
using testing_support::DevServerTest;
using testing_support::QmlView;
using testing_support::waitUntil;

namespace {

struct Node {
  int depth = 0;
  QString role, name, description, text;
  QStringList states;
};

QString readerScript(const char* name) {
  return testing_support::sourceDir() + QStringLiteral("/tests/atspi/") + QLatin1String(name);
}

// The accessible tree of this process as the bus gives it; the event loop runs
// meanwhile, since the bridge answers from it. The bridge joins the bus a moment
// after the window shows: the reader tries again until it finds the process.
QList<Node> readOverBus() {
  QByteArray output, errors;
  QDeadlineTimer deadline(testing_support::scaledTimeout(20s));
  do {
    QProcess reader;
    // The system interpreter: pyatspi is a Debian package.
    reader.start(QStringLiteral("/usr/bin/python3"), {readerScript("atspi_tree.py"),
                                                      QString::number(QCoreApplication::applicationPid()),
                                                      QStringLiteral("--no-cache")});
    if (!waitUntil([&] { return reader.state() == QProcess::NotRunning; }, 30s)) {
      reader.kill();
      ADD_FAILURE() << "the reader never finished";
      return {};
    }
    output = reader.readAllStandardOutput();
    errors = reader.readAllStandardError();
    if (reader.exitCode() == 0) break;
    QTest::qWait(250);
  } while (!deadline.hasExpired());
  EXPECT_FALSE(output.isEmpty()) << errors.toStdString();
  QList<Node> nodes;
  for (const QByteArray& line : output.split('\n')) {
    const QList<QByteArray> parts = line.split('\t');
    if (parts.size() < 5) continue;
    nodes.append({parts[0].toInt(), QString::fromUtf8(parts[1]), QString::fromUtf8(parts[2]),
                  QString::fromUtf8(parts[3]), QString::fromUtf8(parts[4]),
                  parts.size() > 5 ? QString::fromUtf8(parts[5]).split(QLatin1Char(','), Qt::SkipEmptyParts)
                                   : QStringList()});
  }
  return nodes;
}

std::string dump(const QList<Node>& nodes) {
  QString out;
  for (const Node& n : nodes) {
    out += QString(n.depth, QLatin1Char(' ')) + n.role + QStringLiteral(" \"") + n.name + QStringLiteral("\" [") +
           n.description + QStringLiteral("] {") + n.text + QStringLiteral("} ") + n.states.join(QLatin1Char(',')) +
           QStringLiteral("\n");
  }
  return out.toStdString();
}

// The nodes under the first node of that role and name, itself left out.
QList<Node> under(const QList<Node>& nodes, const QString& role, const QString& name) {
  QList<Node> out;
  for (qsizetype i = 0; i < nodes.size(); ++i) {
    if (nodes[i].role != role || nodes[i].name != name) continue;
    for (qsizetype j = i + 1; j < nodes.size() && nodes[j].depth > nodes[i].depth; ++j) out.append(nodes[j]);
    break;
  }
  return out;
}

// Reads the bus until `ready` holds of what it reads (the program settles meanwhile); the last read.
QList<Node> readOverBusUntil(const std::function<bool(const QList<Node>&)>& ready) {
  QList<Node> nodes;
  QDeadlineTimer deadline(testing_support::scaledTimeout(30s));
  do {
    nodes = readOverBus();
    if (ready(nodes)) break;
    QTest::qWait(200);
  } while (!deadline.hasExpired());
  return nodes;
}

const Node* find(const QList<Node>& nodes, const QString& role, const QString& name) {
  const auto it =
      std::find_if(nodes.cbegin(), nodes.cend(), [&](const Node& n) { return n.role == role && n.name == name; });
  return it == nodes.cend() ? nullptr : &*it;
}

void expectNoSecret(const QList<Node>& nodes, const QString& secret) {
  for (const Node& n : nodes) {
    EXPECT_FALSE(n.name.contains(secret) || n.description.contains(secret) || n.text.contains(secret))
        << n.role.toStdString() << "\n"
        << dump(nodes);
  }
}

// On a bare X server (no window manager) no window is ever made active: a shown
// conversation still counts as read there, until the desktop is seen activating
// a window; from then on only the active window does. In a process of its own,
// before any window there is activated.
TEST(BareDesktop, AShownConversationCountsAsInUseUntilWindowsAreActivated) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs the X11 platform";
  registerTavrelQmlTypes();
  ASSERT_FALSE(WindowActivity::instance()->activates()) << "a window was activated before this test";
  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("Host.qml")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("import QtQuick\nimport Tavrel\nItem {\n  MessagesList { anchors.fill: parent }\n}\n");
  file.close();
  QmlView view(QUrl::fromLocalFile(file.fileName()), QSize(600, 400));
  ASSERT_TRUE(view.load()) << view.errors().toStdString();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.window()));
  auto* model = view.root()->findChild<MessagesListModel*>();
  ASSERT_NE(model, nullptr);
  EXPECT_FALSE(view.window()->isActive());
  EXPECT_TRUE(model->windowActive());
  view.window()->hide();
  EXPECT_TRUE(waitUntil([&] { return !model->windowActive(); }));
  view.window()->show();
  EXPECT_TRUE(waitUntil([&] { return model->windowActive(); }));

  // Asked for, the window is activated: from now on activity is the desktop's.
  view.window()->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view.window()));
  EXPECT_TRUE(WindowActivity::instance()->activates());
  EXPECT_TRUE(model->windowActive());
  QQuickView other;
  other.resize(200, 200);
  other.show();
  other.requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  EXPECT_TRUE(waitUntil([&] { return !model->windowActive(); }));
}

class ScreenReaderBus : public DevServerTest {
 public:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "needs the X11 platform, whose bridge speaks AT-SPI";
    DevServerTest::SetUp();
    registerTavrelQmlTypes();
    AppConstants::baseUrl = server().baseUrl();
    AppConstants::selectedOrganizationId.reset();
    parts = std::make_unique<auth_testing::AuthParts>();
    auth = parts->cubit();
    locale = LocaleSettings::instance().currentLocale();
  }
  void TearDown() override {
    view.reset();
    auth.reset();
    parts.reset();
    LocaleSettings::instance().setLocale(locale);
    DevServerTest::TearDown();
  }

  void loadSignIn() {
    view = std::make_unique<QmlView>(tavrelViewUrl(QStringLiteral("features/authentication/view/AuthView.qml")),
                                     QSize(1280, 720));
    view->window()->setInitialProperties({{"auth", QVariant::fromValue<QObject*>(auth.get())}});
    ASSERT_TRUE(view->load()) << view->errors().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    ASSERT_NE(view->root(), nullptr);
  }
  QQuickItem* item(const char* name) const {
    return view->window()->contentItem()->findChild<QQuickItem*>(QLatin1String(name));
  }
  void type(const char* text) {
    for (const char* c = text; *c; ++c) QTest::keyClick(view->window(), *c);
  }

  auth_testing::SavedCurrentOrganization saved;
  std::unique_ptr<auth_testing::AuthParts> parts;
  std::shared_ptr<AuthCubit> auth;
  std::unique_ptr<QmlView> view;
  AppLocale locale = AppLocale::en;
};

}  // namespace

// The sign-in form as a screen reader meets it: the heading and the fields named,
// the eye button saying what it does, the hidden password named by its label and
// read as mask characters, in either language.
TEST_F(ScreenReaderBus, SignInFormIsNamedOnTheBus) {
  ASSERT_NO_FATAL_FAILURE(loadSignIn());
  QQuickItem* password = item("passwordField");
  ASSERT_NE(password, nullptr);
  password->forceActiveFocus();
  type("secret");

  QList<Node> nodes = readOverBus();
  EXPECT_NE(find(nodes, QStringLiteral("heading"), QStringLiteral("Login")), nullptr) << dump(nodes);
  EXPECT_NE(find(nodes, QStringLiteral("text"), QStringLiteral("Email")), nullptr) << dump(nodes);
  EXPECT_NE(find(nodes, QStringLiteral("push button"), QStringLiteral("Show password")), nullptr) << dump(nodes);
  EXPECT_NE(find(nodes, QStringLiteral("push button"), QStringLiteral("Login")), nullptr) << dump(nodes);
  const Node* hidden = find(nodes, QStringLiteral("password text"), QStringLiteral("Password"));
  ASSERT_NE(hidden, nullptr) << dump(nodes);
  EXPECT_EQ(hidden->text, QString(6, QChar(0x25CF)));
  expectNoSecret(nodes, QStringLiteral("secret"));

  // Shown, the field is a plain text field with the text as typed.
  view->root()->setProperty("hidePassword", false);
  nodes = readOverBus();
  const Node* shown = find(nodes, QStringLiteral("text"), QStringLiteral("Password"));
  ASSERT_NE(shown, nullptr) << dump(nodes);
  EXPECT_EQ(shown->text, QStringLiteral("secret"));
  EXPECT_NE(find(nodes, QStringLiteral("push button"), QStringLiteral("Hide password")), nullptr) << dump(nodes);

  // Hidden again, in Russian.
  view->root()->setProperty("hidePassword", true);
  LocaleSettings::instance().setLocale(AppLocale::ru);
  nodes = readOverBus();
  EXPECT_NE(find(nodes, QStringLiteral("password text"), QStringLiteral("Пароль")), nullptr) << dump(nodes);
  EXPECT_NE(find(nodes, QStringLiteral("heading"), QStringLiteral("Войти")), nullptr) << dump(nodes);
  EXPECT_NE(find(nodes, QStringLiteral("push button"), QStringLiteral("Показать пароль")), nullptr) << dump(nodes);
  expectNoSecret(nodes, QStringLiteral("secret"));
}

// What a listening screen reader is told while the password is typed: never the
// password.
TEST_F(ScreenReaderBus, TypingThePasswordSendsNoneOfIt) {
  ASSERT_NO_FATAL_FAILURE(loadSignIn());
  QQuickItem* email = item("emailField");
  QQuickItem* password = item("passwordField");
  QQuickItem* login = item("loginButton");
  ASSERT_TRUE(email && password && login);

  QProcess listener;
  listener.start(QStringLiteral("/usr/bin/python3"),
                 {readerScript("atspi_events.py"), QString::number(QCoreApplication::applicationPid()),
                  QStringLiteral("Login")});
  QByteArray heard;
  const auto hears = [&](const QByteArray& what, std::chrono::milliseconds within) {
    return waitUntil(
        [&] {
          heard += listener.readAllStandardOutput();
          return heard.contains(what);
        },
        within);
  };
  ASSERT_TRUE(hears("ready\n", 20s)) << listener.readAllStandardError().toStdString();
  // The process learns of the listener over the bus: the focus moves until it
  // tells of it, and from then on it sends every event.
  bool told = false;
  for (int attempt = 0; attempt < 20 && !told; ++attempt) {
    email->forceActiveFocus();
    password->forceActiveFocus();
    told = hears("focus:\tpassword text\t", 1s);
  }
  ASSERT_TRUE(told) << heard.toStdString();

  type("secret");
  login->forceActiveFocus();
  ASSERT_TRUE(waitUntil([&] { return listener.state() == QProcess::NotRunning; }, 30s)) << heard.toStdString();
  heard += listener.readAllStandardOutput();
  EXPECT_FALSE(heard.contains("secret")) << heard.toStdString();
  EXPECT_TRUE(heard.contains("focus:\tpush button\tLogin")) << heard.toStdString();
}

// An error under a field is what a screen reader reads as its description, also
// once the focus moves and the hint shows or goes; without an error, the field
// describes itself by the hint in view or not at all, in either language.
TEST_F(ScreenReaderBus, AFieldsErrorIsItsDescription) {
  ASSERT_NO_FATAL_FAILURE(loadSignIn());
  QQuickItem* email = item("emailField");
  QQuickItem* password = item("passwordField");
  ASSERT_TRUE(email && password);
  struct Case {
    AppLocale locale;
    QString email, password, emailError, passwordError;
  };
  const Case cases[] = {
      {AppLocale::en, "Email", "Password", "Please enter your email", "Password can not be empty"},
      {AppLocale::ru, "Почта", "Пароль", "Введите почту", "Пароль не может быть пустым"},
  };
  // Signing in with both fields empty shows both errors; then the password
  // field takes the focus: its hint shows, the email field's goes. The errors
  // follow a change of language without another Login.
  LocaleSettings::instance().setLocale(cases[0].locale);
  email->forceActiveFocus();
  ASSERT_TRUE(QMetaObject::invokeMethod(view->root(), "submit"));
  password->forceActiveFocus();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.email.toStdString());
    LocaleSettings::instance().setLocale(c.locale);
    const QList<Node> nodes = readOverBus();
    const Node* emailNode = find(nodes, QStringLiteral("text"), c.email);
    const Node* passwordNode = find(nodes, QStringLiteral("password text"), c.password);
    ASSERT_TRUE(emailNode && passwordNode) << dump(nodes);
    EXPECT_EQ(emailNode->description.toStdString(), c.emailError.toStdString()) << dump(nodes);
    EXPECT_EQ(passwordNode->description.toStdString(), c.passwordError.toStdString()) << dump(nodes);
  }

  // The errors gone, none stays behind.
  view->root()->setProperty("emailProblem", 0);
  view->root()->setProperty("passwordMissing", false);
  const QList<Node> nodes = readOverBus();
  const Node* emailNode = find(nodes, QStringLiteral("text"), cases[1].email);
  const Node* passwordNode = find(nodes, QStringLiteral("password text"), cases[1].password);
  ASSERT_TRUE(emailNode && passwordNode) << dump(nodes);
  EXPECT_EQ(emailNode->description.toStdString(), "") << dump(nodes);
  EXPECT_EQ(passwordNode->description.toStdString(), "lavender907") << dump(nodes);
}

// The real program, signed in, as a screen reader meets it: a topic opened after
// another in the same channel view holds that topic's rows alone, each once; the
// info panel reads each value with its label.
TEST(ScreenReaderProgram, ATopicAndTheInfoPanelReadAsShown) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs the X11 platform, whose bridge speaks AT-SPI";
  e2e::Program p({1280, 760});
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  p.signIn();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  const auto any = [](const QList<Node>& nodes, const std::function<bool(const Node&)>& match) {
    return std::any_of(nodes.cbegin(), nodes.cend(), match);
  };
  // The organization tile says its unread count; the count is not read on its own.
  QList<Node> nodes = readOverBusUntil([&](const QList<Node>& read) {
    return any(read, [](const Node& n) { return n.name.startsWith("Tavrel Demo. ") && n.name.contains("unread message"); });
  });
  EXPECT_TRUE(any(nodes, [](const Node& n) {
    return n.role == "push button" && n.name.startsWith("Tavrel Demo. ") && n.name.contains("unread message");
  })) << dump(nodes);
  // It is the one in use, and says so.
  EXPECT_TRUE(any(nodes, [](const Node& n) {
    return n.name.startsWith("Tavrel Demo. ") && n.states.contains("selectable") && n.states.contains("selected");
  })) << dump(nodes);
  static const QRegularExpression digits(QStringLiteral("^[0-9]+\\+?$"));
  EXPECT_FALSE(any(nodes, [](const Node& n) { return digits.match(n.name).hasMatch(); })) << dump(nodes);

  // The create-chat entries are menu items.
  ASSERT_TRUE(p.click(QStringLiteral("createChatWide")));
  ASSERT_NE(p.await(QStringLiteral("createChatMenu")), nullptr);
  nodes = readOverBusUntil([&](const QList<Node>& read) { return find(read, "menu item", "Start chat") != nullptr; });
  for (const char* entry : {"Start chat", "Create channel", "Create group chat"})
    EXPECT_NE(find(nodes, QStringLiteral("menu item"), QLatin1String(entry)), nullptr) << entry << "\n" << dump(nodes);
  p.key(Qt::Key_Escape);
  ASSERT_TRUE(p.gone(QStringLiteral("createChatMenu")));

  // The other topic first: its rows are made, then given back to the list's pool.
  e2e::openTopic(p, QStringLiteral("general"), QStringLiteral("all-hands agenda"));
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_TRUE(e2e::waitFor([&] { return p.shown(QStringLiteral("messageItem")) != nullptr; }, 10s));
  // Its link card is named (by its page's title, else the link); a message's quick
  // reactions read their names in words.
  QQuickItem* card = p.await(QStringLiteral("linkPreviewCard"), 10s);
  ASSERT_NE(card, nullptr);
  // Read now: the list may make the row, and its card, again while the bus is read.
  const QString link = card->property("link").toString();
  EXPECT_FALSE(link.isEmpty());
  e2e::openMessageMenu(p);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  nodes = readOverBusUntil([&](const QList<Node>& read) { return find(read, "push button", "thumbs up") != nullptr; });
  EXPECT_NE(find(nodes, QStringLiteral("push button"), QStringLiteral("thumbs up")), nullptr) << dump(nodes);
  EXPECT_FALSE(any(nodes, [](const Node& n) { return n.name.contains('_'); })) << dump(nodes);
  EXPECT_TRUE(any(nodes, [&](const Node& n) { return n.role == "link" && n.name == link; })) << dump(nodes);
  p.key(Qt::Key_Escape);
  ASSERT_TRUE(p.gone(QStringLiteral("messageContextMenu")));
  QQuickItem* topic = p.await(QStringLiteral("topicItem_welcome"));
  ASSERT_NE(topic, nullptr);
  p.click(topic);
  auto* cubit = e2e::holder<ChannelChatCubit>();
  ASSERT_TRUE(e2e::waitFor([&] { return cubit->topicName() == QStringLiteral("welcome"); }, 10s));

  const QString messages = QStringLiteral("Messages");
  const auto rows = [&](const QList<Node>& nodes) {
    QList<Node> out;
    for (const Node& n : under(nodes, QStringLiteral("list"), messages)) {
      if (n.role == QStringLiteral("list item")) out.append(n);
    }
    return out;
  };
  // Read once the newest message of the topic is on the bus.
  nodes = readOverBusUntil([&](const QList<Node>& read) {
    const QList<Node> shown = rows(read);
    return std::any_of(shown.cbegin(), shown.cend(), [](const Node& n) { return n.name.contains("staging server"); });
  });
  const QList<Node> shown = rows(nodes);
  ASSERT_FALSE(shown.isEmpty()) << dump(nodes);
  QStringList names;
  for (const Node& n : under(nodes, QStringLiteral("list"), messages)) {
    EXPECT_FALSE(n.name.contains("Slides for Monday") || n.name.contains("all-hands agenda") ||
                 n.text.contains("Slides for Monday") || n.text.contains("all-hands agenda"))
        << "a row of the other topic: " << n.name.toStdString() << "\n"
        << dump(nodes);
    if (n.role == QStringLiteral("list item") || n.name == QStringLiteral("Unread messages marker")) {
      EXPECT_FALSE(names.contains(n.name)) << "read twice: " << n.name.toStdString() << "\n" << dump(nodes);
      names.append(n.name);
    }
  }

  // The info panel of a direct chat: each value after its label.
  e2e::openExact(p, QStringLiteral("Polonius Grey"));
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_TRUE(p.click(QStringLiteral("openInfoPanelButton")));
  ASSERT_NE(p.await(QStringLiteral("privateInfoPanel")), nullptr);
  const QStringList values{QStringLiteral("User ID 14"), QStringLiteral("Email polonius@tavrel.test"),
                           QStringLiteral("Time zone Europe/London")};
  const QList<Node> panel = readOverBusUntil([&](const QList<Node>& read) {
    return std::any_of(read.cbegin(), read.cend(), [](const Node& n) { return n.name.startsWith("User ID"); });
  });
  for (const QString& value : values) {
    const bool read = std::any_of(panel.cbegin(), panel.cend(), [&](const Node& n) { return n.name == value; });
    EXPECT_TRUE(read) << value.toStdString() << "\n" << dump(panel);
  }
}

// The names the keyboard meets, as a screen reader hears them: the link page's card
// heading, the folder dialogs, the drawer, the info panel's person, and a reaction
// read alike on its message's row and on its chip.
TEST(ScreenReaderProgram, DialogsHeadingsAndReactionsAreNamed) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs the X11 platform, whose bridge speaks AT-SPI";
  e2e::Program p({1280, 760});
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  QList<Node> nodes = readOverBusUntil([](const QList<Node>& read) { return find(read, "heading", "Add organization"); });
  EXPECT_NE(find(nodes, QStringLiteral("heading"), QStringLiteral("Add organization")), nullptr) << dump(nodes);
  p.signIn();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  // The add-organization dialog is named by its heading, and nothing around it is an unnamed dialog.
  const auto unnamedDialog = [](const QList<Node>& read) {
    return std::any_of(read.cbegin(), read.cend(), [](const Node& n) { return n.role == "dialog" && n.name.isEmpty(); });
  };
  ASSERT_TRUE(p.click(QStringLiteral("addOrganizationTile")));
  ASSERT_NE(p.await(QStringLiteral("addOrganizationDialog")), nullptr);
  nodes = readOverBusUntil([](const QList<Node>& read) { return find(read, "dialog", "Add organization"); });
  EXPECT_NE(find(nodes, QStringLiteral("dialog"), QStringLiteral("Add organization")), nullptr) << dump(nodes);
  EXPECT_FALSE(unnamedDialog(nodes)) << dump(nodes);
  p.key(Qt::Key_Escape);
  ASSERT_TRUE(p.gone(QStringLiteral("addOrganizationDialog")));

  // The organization tile's popup is named by its organization.
  QQuickItem* tile = nullptr;
  ASSERT_TRUE(e2e::waitFor([&] { return (tile = e2e::firstNamed(p.view()->contentItem(), "organizationItem_")); }, 5s));
  p.click(tile, Qt::RightButton);
  ASSERT_NE(p.await(QStringLiteral("deleteOrganizationButton")), nullptr);
  nodes = readOverBusUntil([](const QList<Node>& read) { return find(read, "push button", "Delete organization"); });
  EXPECT_FALSE(unnamedDialog(nodes)) << dump(nodes);
  EXPECT_TRUE(std::any_of(nodes.cbegin(), nodes.cend(), [](const Node& n) {
    return n.role == "dialog" && n.name.startsWith("Tavrel Demo");
  })) << dump(nodes);
  p.key(Qt::Key_Escape);
  ASSERT_TRUE(p.gone(QStringLiteral("deleteOrganizationButton")));

  // The folder dialogs draw their own headings; the dialogs are named all the same.
  ASSERT_TRUE(p.click(QStringLiteral("createFolderButton")));
  ASSERT_NE(p.await(QStringLiteral("createFolderDialog")), nullptr);
  nodes = readOverBusUntil([](const QList<Node>& read) { return find(read, "dialog", "New folder"); });
  EXPECT_NE(find(nodes, QStringLiteral("dialog"), QStringLiteral("New folder")), nullptr) << dump(nodes);
  p.key(Qt::Key_Escape);
  ASSERT_TRUE(p.gone(QStringLiteral("createFolderDialog")));
  e2e::openRowMenu(p, QStringLiteral("general"));
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_TRUE(p.click(QStringLiteral("chatMenuAddToFolder")));
  ASSERT_NE(p.await(QStringLiteral("selectFoldersDialog")), nullptr);
  nodes = readOverBusUntil([](const QList<Node>& read) { return find(read, "dialog", "Select folders"); });
  EXPECT_NE(find(nodes, QStringLiteral("dialog"), QStringLiteral("Select folders")), nullptr) << dump(nodes);
  p.key(Qt::Key_Escape);
  ASSERT_TRUE(p.gone(QStringLiteral("selectFoldersDialog")));
  p.home();

  // Narrow, the drawer is a named dialog (no chat open yet: the narrow layout would show it instead).
  p.resize({420, 760});
  ASSERT_TRUE(p.click(QStringLiteral("leadingButton")));
  nodes = readOverBusUntil([](const QList<Node>& read) { return find(read, "dialog", "Organizations"); });
  EXPECT_NE(find(nodes, QStringLiteral("dialog"), QStringLiteral("Organizations")), nullptr) << dump(nodes);
  p.key(Qt::Key_Escape);
  ASSERT_TRUE(p.gone(QStringLiteral("appMobileDrawer")));
  // A channel's topics sheet lists its topics under a name.
  e2e::openChat(p, QStringLiteral("general"), QStringLiteral("general"));
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_NE(p.await(QStringLiteral("topicsListView")), nullptr);
  nodes = readOverBusUntil([](const QList<Node>& read) { return find(read, "list", "Topics"); });
  EXPECT_NE(find(nodes, QStringLiteral("list"), QStringLiteral("Topics")), nullptr) << dump(nodes);
  p.home();
  p.resize({1280, 760});

  // A reaction given by someone else: the row's description and the chip say it alike.
  e2e::openExact(p, QStringLiteral("Polonius Grey"));
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  auto* chat = e2e::holder<ChatCubit>();
  ASSERT_NE(chat, nullptr);
  // The chat shows before its messages come.
  ASSERT_TRUE(e2e::waitFor([&] { return !chat->state().messages.isEmpty(); }, 10s));
  const qint64 id = chat->state().messages.last().id;
  const auto polonius = p.server().user(QStringLiteral("polonius@tavrel.test"));
  const auto answer = p.server().call("POST", QStringLiteral("/api/v1/messages/%1/reactions").arg(id),
                                      QJsonObject{{"emoji_name", "+1"}}, polonius.authorization());
  ASSERT_EQ(answer.status, 200) << answer.body.constData();
  nodes = readOverBusUntil([](const QList<Node>& read) { return find(read, "push button", "thumbs up, 1"); });
  EXPECT_NE(find(nodes, QStringLiteral("push button"), QStringLiteral("thumbs up, 1")), nullptr) << dump(nodes);
  EXPECT_TRUE(std::any_of(nodes.cbegin(), nodes.cend(), [](const Node& n) {
    return n.role == "list item" && n.description.contains("reactions: thumbs up, 1");
  })) << dump(nodes);

  // A channel's information lists its members under a name.
  e2e::openChannel(p, QStringLiteral("general"), QStringLiteral("welcome"));
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_TRUE(p.click(QStringLiteral("channelAppBarTitle")));
  ASSERT_TRUE(e2e::waitFor([&] { return e2e::firstNamed(p.view()->contentItem(), "channelMember_") != nullptr; }, 10s));
  nodes = readOverBusUntil([](const QList<Node>& read) { return find(read, "list", "Members"); });
  EXPECT_NE(find(nodes, QStringLiteral("list"), QStringLiteral("Members")), nullptr) << dump(nodes);
  EXPECT_FALSE(std::any_of(nodes.cbegin(), nodes.cend(), [](const Node& n) { return n.role == "list" && n.name.isEmpty(); }))
      << dump(nodes);
  ASSERT_TRUE(p.click(QStringLiteral("channelInfoClose")));
  p.home();
  e2e::openExact(p, QStringLiteral("Polonius Grey"));
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  // The info panel names the person as its heading.
  ASSERT_TRUE(p.click(QStringLiteral("openInfoPanelButton")));
  ASSERT_NE(p.await(QStringLiteral("privateInfoPanel")), nullptr);
  nodes = readOverBusUntil([](const QList<Node>& read) { return find(read, "heading", "Polonius Grey"); });
  EXPECT_NE(find(nodes, QStringLiteral("heading"), QStringLiteral("Polonius Grey")), nullptr) << dump(nodes);
}

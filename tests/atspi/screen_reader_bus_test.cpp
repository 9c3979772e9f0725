// What a screen reader reads over the desktop's accessibility bus (AT-SPI), not
// only what the in-process interface answers. This program runs on the X11
// platform (under Xvfb), whose bridge publishes the windows on the accessibility
// bus of the test's D-Bus session; pyatspi reads them back from another process.

#include "core/config/app_constants.h"
#include "core/qml/tavrel_qml.h"

#include "app/features/authentication/auth_fixture.h"
#include "support/await.h"
#include "support/devserver.h"
#include "support/qml_view.h"
#include "support/test_paths.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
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
  QString role, name, description;
};

// The accessible tree of this process as the bus gives it; the event loop runs
// meanwhile, since the bridge answers from it. The bridge joins the bus a moment
// after the window shows: the reader tries again until it finds the process.
QList<Node> readOverBus() {
  QByteArray output, errors;
  QDeadlineTimer deadline(20s);
  do {
    QProcess reader;
    // The system interpreter: pyatspi is a Debian package.
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {testing_support::sourceDir() + QStringLiteral("/tests/atspi/atspi_tree.py"),
                  QString::number(QCoreApplication::applicationPid()), QStringLiteral("--no-cache")});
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
    if (parts.size() < 4) continue;
    nodes.append({parts[0].toInt(), QString::fromUtf8(parts[1]), QString::fromUtf8(parts[2]),
                  QString::fromUtf8(parts[3])});
  }
  return nodes;
}

QString dump(const QList<Node>& nodes) {
  QString out;
  for (const Node& n : nodes) out += QString(n.depth, QLatin1Char(' ')) + n.role + " \"" + n.name + "\"\n";
  return out;
}

const Node* find(const QList<Node>& nodes, const QString& role) {
  for (const Node& n : nodes)
    if (n.role == role) return &n;
  return nullptr;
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
  }
  void TearDown() override {
    view.reset();
    auth.reset();
    parts.reset();
    DevServerTest::TearDown();
  }

  auth_testing::SavedCurrentOrganization saved;
  std::unique_ptr<auth_testing::AuthParts> parts;
  std::shared_ptr<AuthCubit> auth;
  std::unique_ptr<QmlView> view;
};

}  // namespace

// The sign-in form as a screen reader meets it: the fields named by their
// labels, the eye button saying what it does, the password never spoken.
TEST_F(ScreenReaderBus, SignInFormIsNamedOnTheBus) {
  view = std::make_unique<QmlView>(tavrelViewUrl(QStringLiteral("features/authentication/view/AuthView.qml")),
                                   QSize(1280, 720));
  view->window()->setInitialProperties({{"auth", QVariant::fromValue<QObject*>(auth.get())}});
  ASSERT_TRUE(view->load()) << view->errors().toStdString();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
  QQuickItem* password = view->window()->contentItem()->findChild<QQuickItem*>(QStringLiteral("passwordField"));
  ASSERT_NE(password, nullptr);
  password->forceActiveFocus();
  for (const char c : std::string("secret")) QTest::keyClick(view->window(), c);

  QList<Node> nodes = readOverBus();
  const auto has = [&](const QString& role, const QString& name) {
    return std::any_of(nodes.cbegin(), nodes.cend(), [&](const Node& n) { return n.role == role && n.name == name; });
  };
  EXPECT_TRUE(has(QStringLiteral("text"), QStringLiteral("Email"))) << dump(nodes).toStdString();
  EXPECT_TRUE(has(QStringLiteral("push button"), QStringLiteral("Show password"))) << dump(nodes).toStdString();
  EXPECT_TRUE(has(QStringLiteral("push button"), QStringLiteral("Login"))) << dump(nodes).toStdString();
  const Node* hidden = find(nodes, QStringLiteral("password text"));
  ASSERT_NE(hidden, nullptr) << dump(nodes).toStdString();
  const QString hiddenName = hidden->name;
  for (const Node& n : nodes) {
    EXPECT_FALSE(n.name.contains(QStringLiteral("secret")) || n.description.contains(QStringLiteral("secret")))
        << n.role.toStdString();
  }

  // Shown, the field is a plain text field named by its label.
  ASSERT_NE(view->root(), nullptr);
  view->root()->setProperty("hidePassword", false);
  nodes = readOverBus();
  EXPECT_TRUE(has(QStringLiteral("text"), QStringLiteral("Password"))) << dump(nodes).toStdString();
  EXPECT_TRUE(has(QStringLiteral("push button"), QStringLiteral("Hide password"))) << dump(nodes).toStdString();

  // Hidden, Qt 6.4's bridge sends no name for a password field, though the
  // in-process interface has it: a known fault, not mended yet.
  if (hiddenName != QStringLiteral("Password"))
    GTEST_SKIP() << "the hidden password field is named \"" << hiddenName.toStdString() << "\" on the bus";
}

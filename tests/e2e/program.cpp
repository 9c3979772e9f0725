#include "e2e/program.h"

#include "tavrel_engine.h"

#include "core/config/update_host.h"
#include "core/dependency_injection/container.h"
#include "features/app/app_holders.h"
#include "features/emoji/emoji_keyboard_cubit.h"
#include "features/info_panel/info_panel_cubit.h"
#include "navigation/app_router.h"
#include "support/await.h"
#include "support/qml_warnings.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QTest>
#include <QUrl>

#include <cstdio>

#include <gtest/gtest.h>
#include "support/test_paths.h"

namespace e2e {
namespace {

// The item's opacity times its ancestors': a page sliding out fades to zero as a whole.
qreal effectiveOpacity(const QQuickItem* item) {
  qreal opacity = 1;
  for (; item; item = item->parentItem()) opacity *= item->opacity();
  return opacity;
}

bool named(QQuickItem* item, const QString& name) {
  if (item->objectName() == name) return true;
  // The accessible name as a screen reader reads it.
  if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item)) {
    return a->text(QAccessible::Name) == name;
  }
  return false;
}

void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& out) {
  if (!item->isVisible() || item->opacity() <= 0) return;
  if (named(item, name) && effectiveOpacity(item) > 0.01) out.append(item);
  // Children on top come later in the list; the window's order is kept.
  for (QQuickItem* child : item->childItems()) collect(child, name, out);
}

// A shown popup (dialog, drawer) of that objectName: its content, as the item to look at and click.
void collectPopups(QObject* root, const QString& name, QList<QQuickItem*>& out) {
  for (QObject* object : root->findChildren<QObject*>(name)) {
    if (!object->inherits("QQuickPopup") || !object->property("visible").toBool()) continue;
    if (object->property("opacity").toReal() <= 0.01) continue;
    auto* content = object->property("contentItem").value<QQuickItem*>();
    if (content && !out.contains(content)) out.append(content);
  }
}

// Whether a page of some stack is still sliding in or out (a stack takes no input then).
bool stackBusy(QObject* root) {
  for (QObject* object : root->findChildren<QObject*>()) {
    if (object->inherits("QQuickStackView") && object->property("busy").toBool()) return true;
  }
  return false;
}

// Scrolls every flickable around the item so that the item is in its view, as a person scrolls to a button.
void scrollTo(QQuickItem* item) {
  for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
    if (!up->inherits("QQuickFlickable")) continue;
    auto* content = up->property("contentItem").value<QQuickItem*>();
    if (!content) continue;
    const QRectF rect = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
    const qreal y = up->property("contentY").toReal();
    const qreal x = up->property("contentX").toReal();
    if (rect.top() < y) up->setProperty("contentY", rect.top());
    else if (rect.bottom() > y + up->height()) up->setProperty("contentY", rect.bottom() - up->height());
    if (rect.left() < x) up->setProperty("contentX", rect.left());
    else if (rect.right() > x + up->width()) up->setProperty("contentX", rect.right() - up->width());
  }
}

QQuickView* tavrelView() {
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    auto* view = qobject_cast<QQuickView*>(window);
    if (view && view->rootObject() && view->rootObject()->objectName() == QLatin1String("tavrelApp")) return view;
  }
  return nullptr;
}

// Whether the scene point lies inside every clipping ancestor of the item: an
// area that unfolds by growing its clip shows (and takes presses for) only what
// lies within its edge so far.
bool unclippedAt(QQuickItem* item, QPointF scenePoint) {
  for (QQuickItem* parent = item->parentItem(); parent; parent = parent->parentItem()) {
    if (parent->clip() && !parent->contains(parent->mapFromScene(scenePoint))) return false;
  }
  return true;
}

}  // namespace

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  return testing_support::waitUntil(condition, timeout);
}

Program::Program(QSize size) : Program(size, nullptr) {}

Program::Program(QSize size, std::unique_ptr<KeptProfile> kept) {
  // The engine registers its QML singletons for its first start only: a second
  // program in the same process would find them taken.
  static bool started = false;
  if (started) {
    [] { FAIL() << "a second program start in this process; give the test a process of its own"; }();
    return;
  }
  started = true;
  // Any script error, failed assignment, binding loop or refused route fails the walk.
  testing_support::QmlWarnings::setFailing(true);
  const bool fresh = !kept;
  if (fresh) {
    kept = std::make_unique<KeptProfile>();
    kept->home = std::make_unique<QTemporaryDir>();
  }
  home_ = std::move(kept->home);
  // A fresh profile: no preferences, no database left by an earlier run. The
  // test paths live under the home folder: one of its own, as other test
  // programs may run at the same time.
  qputenv("HOME", home_->path().toUtf8());
  if (fresh) {
    for (auto location : {QStandardPaths::AppDataLocation, QStandardPaths::AppConfigLocation}) {
      QDir(QStandardPaths::writableLocation(location)).removeRecursively();
    }
    certificates_ = std::make_unique<testing_support::TestCertificates>();
    certificates_->trustInThisProcess();
    server_ = startServer();
  } else {
    certificates_ = std::move(kept->certificates);
    server_ = std::move(kept->server);
  }
  // The update check stays on loopback too.
  UpdateHost::setBaseUrl(link());
  // No browser or other program can be started from the test: links the
  // program opens find nothing to open them with.
  savedPath_ = qgetenv("PATH");
  qputenv("PATH", noPrograms_.path().toUtf8());
  qunsetenv("BROWSER");

  library_ = QFileInfo(testing_support::hostProgram()).dir().filePath(QStringLiteral("data/app.so")).toUtf8();
  TavrelEngineProject project{};
  project.assets_path = "data/flutter_assets";
  project.app_library_path = library_.constData();
  controller_ = TavrelViewControllerCreate(size.width(), size.height(), &project);
  if (!controller_) {
    ADD_FAILURE() << "the engine did not start";
    return;
  }
  if (!waitFor([&] { return (view_ = tavrelView()) != nullptr; }, 20s)) {
    ADD_FAILURE() << "the root view never loaded";
    return;
  }
  view_->show();
  view_->requestActivate();
  if (fresh && !waitFor([&] { return top() == QLatin1String("PasteBaseUrl"); }, 15s)) {
    ADD_FAILURE() << "no link entry; top screen " << top().toStdString();
  }
}

std::unique_ptr<KeptProfile> Program::keep() {
  auto kept = std::make_unique<KeptProfile>();
  // Running requests end against the server before it is handed on.
  for (int i = 0; i < 10 && server_; ++i) {
    const auto before = server_->requests().size();
    QTest::qWait(300);
    if (server_->requests().size() == before) break;
  }
  kept->certificates = std::move(certificates_);
  kept->server = std::move(server_);
  kept->home = std::move(home_);
  return kept;
}

void restart(std::optional<Program>& program, QSize size, const std::function<void(KeptProfile&)>& between) {
  std::unique_ptr<KeptProfile> kept = program->keep();
  program.reset();
  if (between) between(*kept);
  program.emplace(size, std::move(kept));
}

std::unique_ptr<testing_support::DevServer> Program::startServer() const {
  testing_support::DevServer::Options options;
  options.extraArguments = {"--tls-cert", certificates_->serverCertPath(), "--tls-key",
                            certificates_->serverKeyPath()};
  return std::make_unique<testing_support::DevServer>(options);
}

Program::~Program() {
  // Let running requests and database jobs end before the program goes.
  for (int i = 0; i < 10 && server_; ++i) {
    const auto before = server_->requests().size();
    QTest::qWait(300);
    if (server_->requests().size() == before) break;
  }
  if (controller_) {
    // As the window's closing ends the program: the application's objects go now, while
    // the application object lives, not among the static destructors after Qt's globals.
    TavrelViewControllerDestroy(controller_);
    EXPECT_TRUE(Container::instance().registeredTypes().empty()) << "objects outlive the quit";
  }
  if (!savedPath_.isNull()) qputenv("PATH", savedPath_);
}

QString Program::link() const { return QStringLiteral("https://127.0.0.1:%1").arg(server_->port()); }

void Program::resize(QSize size) {
  view_->resize(size);
  waitFor([&] { return view_->rootObject()->width() == size.width(); }, 5s);
  QTest::qWait(300);
}

QList<QQuickItem*> Program::allShown(const QString& name) const {
  QList<QQuickItem*> out;
  if (!view_) return out;
  collect(view_->contentItem(), name, out);
  // Popups are objects, not items: their names sit on the popup, not on what it shows.
  collectPopups(view_->contentItem(), name, out);
  if (view_->rootObject()) collectPopups(view_->rootObject(), name, out);
  return out;
}

QQuickItem* Program::shown(const QString& name) const {
  const QList<QQuickItem*> all = allShown(name);
  return all.isEmpty() ? nullptr : all.first();
}

QQuickItem* Program::await(const QString& name, std::chrono::milliseconds timeout) {
  QQuickItem* item = nullptr;
  if (!waitFor([&] { return (item = shown(name)) != nullptr; }, timeout)) {
    ADD_FAILURE() << "not shown: " << name.toStdString() << " (top screen " << top().toStdString() << ")";
    return nullptr;
  }
  return item;
}

bool Program::gone(const QString& name, std::chrono::milliseconds timeout) const {
  return waitFor([&] { return shown(name) == nullptr; }, timeout);
}

QString Program::top(const QString& stack) const {
  QQuickItem* stackItem = view_ ? view_->rootObject()->findChild<QQuickItem*>(stack) : nullptr;
  auto* item = stackItem ? stackItem->property("currentItem").value<QQuickItem*>() : nullptr;
  return item ? item->property("screenName").toString() : QString();
}

std::optional<QPoint> Program::reach(QQuickItem* item, std::optional<QPointF> at) {
  // Rows place their items when the window polishes, and a stack takes no
  // input while a page slides; let both settle first.
  if (!QTest::qWaitForWindowExposed(view_)) ADD_FAILURE() << "the window is not shown";
  const QPointer<QQuickItem> guard(item);
  waitFor([&] { return !stackBusy(view_->contentItem()) && !stackBusy(view_->rootObject()); }, 5s);
  QTest::qWait(50);
  if (!guard) {
    ADD_FAILURE() << "the item went away before its click";
    return std::nullopt;
  }
  scrollTo(item);
  // A panel or sheet may still be sliding in.
  const auto pointOf = [&] { return item->mapToScene(at.value_or(QPointF(item->width() / 2, item->height() / 2))); };
  const QRectF window(0, 0, view_->width(), view_->height());
  // A list may lay itself out again after the scroll: the item must have held
  // still for a few frames, as it has before a person's click lands, and be
  // out from under any clipping edge that still moves.
  QPointF last = pointOf();
  QElapsedTimer still;
  still.start();
  const bool settled = waitFor([&] {
    if (!guard) return true;
    const QPointF now = pointOf();
    if (now != last) {
      last = now;
      still.restart();
    }
    // A row kept hidden for reuse is no longer what the screen shows.
    return item->isVisible() && window.contains(now) && unclippedAt(item, now) && still.elapsed() >= 120;
  }, 10s);
  // Clicked all the same, as a person would; the line tells a missed click's cause.
  if (!settled && guard) {
    const QPointF at = pointOf();
    std::fprintf(stderr, "click: %s still moving, clipped or hidden at %.0f,%.0f\n", qPrintable(item->objectName()), at.x(),
                 at.y());
  }
  if (!guard) {
    ADD_FAILURE() << "the item went away before its click";
    return std::nullopt;
  }
  const QPointF point = pointOf();
  if (!window.contains(point)) {
    ADD_FAILURE() << "outside the window: " << item->objectName().toStdString();
  }
  return point.toPoint();
}

void Program::click(QQuickItem* item, Qt::MouseButton button) {
  const auto point = reach(item, std::nullopt);
  if (!point) return;
  QTest::mouseClick(view_, button, {}, *point);
  QTest::qWait(100);
}

void Program::doubleClick(QQuickItem* item, QPointF at) {
  const auto point = reach(item, at);
  if (!point) return;
  QTest::mouseDClick(view_, Qt::LeftButton, {}, *point);
  QTest::qWait(100);
}

bool Program::click(const QString& name, Qt::MouseButton button) {
  QQuickItem* item = await(name);
  if (!item) return false;
  click(item, button);
  return true;
}

void Program::key(int key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(view_, Qt::Key(key), modifiers);
  QTest::qWait(30);
}

void Program::type(const QString& text) {
  for (const QChar c : text) QTest::keyClick(view_, c.toLatin1());
}

bool Program::typeInto(QQuickItem* field, const QString& text) {
  if (!field) return false;
  const QPointer<QQuickItem> guard(field);
  click(field);
  if (!guard) return false;  // the click said why
  if (!field->hasActiveFocus()) {
    // The offscreen window is not always active on its own.
    view_->requestActivate();
    field->forceActiveFocus();
  }
  if (!waitFor([&] { return field->hasActiveFocus(); }, 2s)) {
    ADD_FAILURE() << "no focus in " << field->objectName().toStdString();
    return false;
  }
  type(text);
  return true;
}

bool Program::requested(qsizetype since, const QString& method, const QString& pathEnd, const QString& bodyHas) const {
  const QJsonArray all = server_->requests();
  for (qsizetype i = since; i < all.size(); ++i) {
    const QJsonObject r = all[i].toObject();
    if (r["method"].toString() != method || !r["path"].toString().endsWith(pathEnd)) continue;
    const QString body = QUrl::fromPercentEncoding(r["body"].toString().replace('+', ' ').toUtf8());
    const QString query = QString::fromUtf8(QJsonDocument(r["query"].toObject()).toJson(QJsonDocument::Compact));
    if (bodyHas.isEmpty() || body.contains(bodyHas) || query.contains(bodyHas)) return true;
  }
  return false;
}

void Program::signIn() {
  const auto user = server_->user();
  // The first page may still be replaced (splash, then the link page); let the stacks settle.
  waitFor([&] { return !stackBusy(view_->contentItem()) && !stackBusy(view_->rootObject()); }, 5s);
  QTest::qWait(300);
  if (QQuickItem* field = shown(QStringLiteral("linkField"))) {
    field->setProperty("text", QString());
    ASSERT_TRUE(typeInto(field, link()));
    QQuickItem* add = shown(QStringLiteral("addButton"));
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(waitFor([&] { return add->isEnabled(); }, 2s)) << "the link was not accepted";
    key(Qt::Key_Return);
  }
  QQuickItem* email = await(QStringLiteral("emailField"), 15s);
  ASSERT_NE(email, nullptr) << top().toStdString();
  ASSERT_TRUE(typeInto(email, user.email));
  key(Qt::Key_Tab);
  type(user.password);
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return shown("emailField") == nullptr && shown("listPane") != nullptr; }, 20s))
      << "still on the sign-in form";
  ASSERT_TRUE(waitFor([&] { return shown("messengerProgress") == nullptr && shown("folderIsEmpty") == nullptr; }, 20s))
      << "the home lists no chats";
  ASSERT_TRUE(waitFor([&] { return shown("chatRow") != nullptr; }, 10s));
}

void Program::home() {
  for (int i = 0; i < 4; ++i) {
    bool overlay = false;
    for (const char* name : {"chatContextMenu", "messageContextMenu", "createChatMenu"}) {
      overlay = overlay || shown(QString::fromLatin1(name)) != nullptr;
    }
    if (!overlay) break;
    key(Qt::Key_Escape);
    waitFor([&] {
      for (const char* name : {"chatContextMenu", "messageContextMenu", "createChatMenu"}) {
        if (shown(QString::fromLatin1(name))) return false;
      }
      return true;
    }, 1s);
  }
  // Dialogs left open by a failed row.
  QList<QObject*> objects = view_->contentItem()->findChildren<QObject*>();
  objects += view_->rootObject()->findChildren<QObject*>();
  for (QObject* object : objects) {
    if (object->inherits("QQuickPopup") && object->property("visible").toBool()) {
      QMetaObject::invokeMethod(object, "close");
    }
  }
  // The settings left open in the wide profile panel, by its state: while a page over the shell
  // still slides away the panel is not shown yet, and the next press on the chip would close it.
  if (AppHolders* holders = AppHolders::instance()) {
    auto* panel = holders->get<InfoPanelCubit>();
    if (panel && panel->status() == InfoPanelStatus::profileInfo) {
      panel->closePanel();
      gone(QStringLiteral("profilePanel"));
    }
  }
  // A search left by a row.
  // Wide, through its clear button: setting the field's text alone leaves the list filtered.
  if (!narrow()) {
    if (QQuickItem* clear = shown(QStringLiteral("clearSearch"))) click(clear);
  }
  if (QQuickItem* search = shown(QStringLiteral("searchField"))) search->setProperty("text", QString());
  // The composer's emoji area left open by a row: it stays open for every conversation opened after.
  if (AppHolders* holders = AppHolders::instance()) {
    auto* emoji = holders->get<EmojiKeyboardCubit>();
    if (emoji && emoji->showEmojiKeyboard()) emoji->setShowEmojiKeyboard(false, true);
  }
  AppRouter::router()->go(QStringLiteral("/messenger"));
  // The shell alone on the root stack (it has no screen name), the list shown, no page sliding.
  QQuickItem* root = view_->rootObject()->findChild<QQuickItem*>(QStringLiteral("rootStack"));
  waitFor([&] {
    auto* current = root ? root->property("currentItem").value<QQuickItem*>() : nullptr;
    return current && current->objectName() == QLatin1String("scaffoldWithNestedNavigation") &&
           root->property("depth").toInt() == 1 && shown(QStringLiteral("listPane")) != nullptr &&
           !stackBusy(view_->contentItem()) && !stackBusy(view_->rootObject());
  }, 5s);
  // Narrow: a channel's topics sheet left open by a row puts a back button where the menu button is.
  if (narrow()) {
    QQuickItem* bar = shown(QStringLiteral("messengerAppBar"));
    if (bar && bar->property("isTopicsOpen").toBool() && click(QStringLiteral("leadingButton"))) {
      waitFor([&] { return !bar->property("isTopicsOpen").toBool() && !stackBusy(view_->contentItem()); }, 3s);
    }
  }
}

}  // namespace e2e

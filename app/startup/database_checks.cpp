/*
 * Holds start-up back while another connection has the database locked, and clears stored
 * credentials whose scope belongs to no organization. openDatabaseWaitingForLocks loops over a
 * quick check on a pool thread, a real query and a pause. DatabaseWaitNotice appears the first
 * time the database is found busy and stays until the loop ends; its buttons only record the
 * choice and wake the loop, which then tries again or throws StartupCancelled.
 * removeOrphanedCredentials works apart from this, comparing the listed scopes with the
 * organizations' base URLs.
 */
#include "startup/database_checks.h"

#include "core/async/signal_wait.h"
#include "core/qml/tavrel_qml.h"
#include "data/database/app_database.h"
#include "data/database/sql_exception.h"
#include "domain/organizations/usecases/organizations_use_cases.h"
#include "i18n/locale_settings.h"
#include "services/token_storage/secure_token_storage.h"
#include "services/window/app_window.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSet>
#include <QThreadPool>

#include <sqlite3.h>

namespace {

// The notice's words and buttons; `notice` is the DatabaseWaitNotice.
constexpr char kWaitContent[] = R"(
    ColumnLayout {
        id: words
        spacing: 12
        Label {
            Layout.fillWidth: true
            text: root.heading
            wrapMode: Text.Wrap
            font.pixelSize: 16
            font.bold: true
            color: "#1f2533"
        }
        Label {
            objectName: "startupDatabaseWaitText"
            Layout.fillWidth: true
            Layout.fillHeight: true
            text: root.message
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            color: "#1f2533"
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            Button {
                objectName: "startupDatabaseWaitRetry"
                text: root.retryText
                Accessible.name: root.retryText
                focus: true
                onClicked: if (notice) notice.retry()
                Accessible.onPressAction: clicked()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
            }
            Button {
                objectName: "startupDatabaseWaitClose"
                text: root.closeText
                Accessible.name: root.closeText
                onClicked: root.closeRequested()
                Accessible.onPressAction: clicked()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
            }
        }
    }
)";

constexpr char kWaitImports[] = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
)";

// These names must match the keys of the words map in show(), which fills them; the shared content
// reads them through root.
constexpr char kWaitProperties[] = R"(
    property string heading
    property string message
    property string retryText
    property string closeText
)";

// A window of its own, when there is no main window to show the notice in.
QByteArray ownWindowQml() {
  // The Close button only closes the window, so it and the window's own close control both reach
  // closeByUser through onClosing.
  return QByteArray(kWaitImports) + R"(
Window {
    id: root
    objectName: "startupDatabaseWaitWindow"
)" + kWaitProperties + R"(
    signal closeRequested()
    onCloseRequested: root.close()
    title: "Tavrel"
    width: 480
    height: 240
    visible: true
    color: "#ffffff"
    onClosing: if (notice) notice.closeByUser()
    Item {
        anchors.fill: parent
        anchors.margins: 20
)" + QByteArray(kWaitContent).replace("ColumnLayout {", "ColumnLayout {\n        anchors.fill: parent") + R"(
    }
}
)";
}

// The main window's content while it waits: the product's name, as the start page
// shows it, over the notice.
QByteArray mainWindowQml() {
  // There is no separate window to close here, so the Close button calls closeByUser directly. The
  // card is at most 440 wide and keeps 20 free on each side: a parent 400 wide gives 360, one 600
  // wide gives 440.
  return QByteArray(kWaitImports) + R"(
FocusScope {
    id: root
    objectName: "startupDatabaseWait"
)" + kWaitProperties + R"(
    signal closeRequested()
    onCloseRequested: if (notice) notice.closeByUser()
    Rectangle {
        anchors.fill: parent
        color: "#ffffff"
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: card.top
        anchors.bottomMargin: 32
        text: "Tavrel"
        color: "#1f2533"
        font.pixelSize: 48
        font.weight: 600
        font.letterSpacing: 1.5
        Accessible.ignored: true
    }
    FocusScope {
        id: card
        anchors.centerIn: parent
        width: Math.min(440, parent.width - 40)
        height: words.implicitHeight
        focus: true
)" + QByteArray(kWaitContent).replace("ColumnLayout {", "ColumnLayout {\n        anchors.fill: parent") + R"(
    }
}
)";
}

}  // namespace

DatabaseWaitNotice::DatabaseWaitNotice(QObject* parent) : QObject(parent) {}

DatabaseWaitNotice::~DatabaseWaitNotice() {
  if (content_) {
    // deleteLater leaves the QML alive for a while after this object is gone; with the property
    // null, the "if (notice)" tests in its handlers keep them from calling a destroyed object.
    if (auto* context = qmlContext(content_)) context->setContextProperty(QStringLiteral("notice"), nullptr);
    // Gone from the main window before its own view is set; freed once no handler of it runs.
    content_->setVisible(false);
    content_->setParentItem(nullptr);
    content_->deleteLater();
  }
  if (window_) {
    // The separate window's engine is its child and is deleted with it, so only the window needs
    // deleting.
    if (auto* engine = qmlEngine(window_)) engine->rootContext()->setContextProperty(QStringLiteral("notice"), nullptr);
    window_->hide();
    window_->deleteLater();
  }
}

// Tries the main window first and falls back on a separate one. If neither can be created, the
// failure is logged and the caller goes on waiting without a visible notice; a further call while
// a notice exists does nothing.
void DatabaseWaitNotice::show() {
  if (window_ || content_) return;
  const auto& texts = LocaleSettings::instance().translations().localData;
  const QVariantMap words{
      {QStringLiteral("heading"), texts.databaseBusyTitle},
      {QStringLiteral("message"), texts.databaseBusy},
      {QStringLiteral("retryText"), texts.databaseBusyRetry},
      {QStringLiteral("closeText"), texts.databaseBusyClose},
  };
  // In the main window while it has nothing else to show: no empty window beside the notice.
  auto* main = qobject_cast<QQuickView*>(mainAppWindow()->window());
  // A null rootObject means that the view has not loaded its own QML yet.
  if (main && !main->rootObject() && main->contentItem()) {
    QQmlComponent component(main->engine());
    component.setData(mainWindowQml(), tavrelViewUrl(QStringLiteral("startup/DatabaseWait.qml")));
    auto* context = new QQmlContext(main->engine()->rootContext());
    context->setContextProperty(QStringLiteral("notice"), this);
    // Created in two steps so that the parent item and the texts are in place before
    // completeCreate finishes the object.
    QObject* created = component.beginCreate(context);
    auto* item = qobject_cast<QQuickItem*>(created);
    if (item) {
      item->setParentItem(main->contentItem());
      component.setInitialProperties(item, words);
      component.completeCreate();
      // From here the context is deleted with the item; on the failure path below it has no owner
      // yet and is deleted by hand.
      context->setParent(item);
      // Follows the window's size.
      const auto fit = [item, main] { item->setSize(main->contentItem()->size()); };
      fit();
      // The item is the receiver of both connections, so they end with it and fit cannot run on a
      // deleted item.
      connect(main->contentItem(), &QQuickItem::widthChanged, item, fit);
      connect(main->contentItem(), &QQuickItem::heightChanged, item, fit);
      content_ = item;
      item->forceActiveFocus();
      mainAppWindow()->show();
      return;
    }
    qWarning().noquote() << "database wait notice:" << component.errorString();
    // Either nothing was created, and deleting null does nothing, or the object is not a
    // QQuickItem. Both cases go on to the separate window.
    delete created;
    delete context;
  }
  // The window has an engine of its own that goes with it.
  auto* engine = new QQmlEngine();
  engine->rootContext()->setContextProperty(QStringLiteral("notice"), this);
  QQmlComponent component(engine);
  component.setData(ownWindowQml(), tavrelViewUrl(QStringLiteral("startup/DatabaseWait.qml")));
  auto* window = qobject_cast<QQuickWindow*>(component.createWithInitialProperties(words));
  if (!window) {
    qWarning().noquote() << "database wait window:" << component.errorString();
    // Deferred because component still refers to the engine until this function returns.
    engine->deleteLater();
    return;
  }
  engine->setParent(window);
  window_ = window;
}

// Runs no query itself: it ends the loop's pause early, and the loop asks the database again.
void DatabaseWaitNotice::retry() { Q_EMIT wakeRequested(); }

void DatabaseWaitNotice::closeByUser() {
  // Set before the signal, so that a loop woken by it already sees the close. If the loop is busy
  // with a query instead of waiting, the flag is what it finds afterwards.
  closed_ = true;
  Q_EMIT wakeRequested();
}

namespace {

// Another connection (of this or another program) holds a lock SQLite's own wait did not outlast.
bool isHeldElsewhere(const SqlException& error) {
  return error.code() == SQLITE_BUSY || error.code() == SQLITE_LOCKED;
}

// Whether another connection holds the file now, asked without waiting: a read
// of its schema on a connection of its own that gives up at once.
bool heldNow(const QString& path) {
  // A file that does not exist yet cannot be held. False from this function means only that no
  // lock was seen; other errors also give false and are left for the real query to report.
  if (!QFileInfo(path).isFile()) return false;
  sqlite3* db = nullptr;
  const QByteArray file = QDir::toNativeSeparators(path).toUtf8();
  if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite usually hands out a connection even when opening fails, and it has to be closed too;
    // closing null does nothing.
    sqlite3_close_v2(db);
    return false;
  }
  sqlite3_busy_timeout(db, 0);
  // Opening alone does not read the file. This query has to take a read lock, which is what shows
  // whether another connection is in the way.
  const int rc = sqlite3_exec(db, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  sqlite3_close_v2(db);
  return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

QCoro::Task<bool> heldNowOffThread(QString path) {
  // QPromise cannot be copied, so the coroutine and the pool task share one; it stays alive until
  // the task has finished, even if the coroutine is gone by then.
  auto promise = std::make_shared<QPromise<bool>>();
  QFuture<bool> future = promise->future();
  promise->start();
  QThreadPool::globalInstance()->start([path, promise] {
    promise->addResult(heldNow(path));
    promise->finish();
  });
  const bool held = co_await future;
  co_return held;
}

QString comparableScope(const QString& url) {
  QString scope = url.trimmed();
  if (scope.endsWith(QLatin1Char('/'))) scope.chop(1);
  return scope;
}

}  // namespace

QCoro::Task<> openDatabaseWaitingForLocks(std::shared_ptr<AppDatabase> database, std::chrono::milliseconds pause) {
  std::unique_ptr<DatabaseWaitNotice> notice;
  for (;;) {
    // Held now: said at once, without first sitting out SQLite's own wait.
    auto asking = heldNowOffThread(database->path());
    // A negative answer can be out of date by the time the query runs, so the catch below handles
    // a lock taken in between.
    if (co_await std::move(asking)) {
      qWarning().noquote() << "start-up: the database is in use elsewhere, waiting";
    } else {
      try {
        auto probe = database->execute(QStringLiteral("SELECT 1"));
        co_await std::move(probe);
        // A close pressed while the query ran still counts, even though the database has turned
        // out to be free.
        if (notice && notice->closedByUser()) throw StartupCancelled();
        co_return;
      } catch (const SqlException& error) {
        // Only lock errors are waited out; others leave the loop, and the notice is destroyed on
        // the way. The waiting stands after the try block because a coroutine cannot co_await
        // inside a catch handler.
        if (!isHeldElsewhere(error)) throw;
        qWarning().noquote() << "start-up: the database is in use elsewhere, waiting:" << error.what();
      }
    }
    if (!notice) {
      notice = std::make_unique<DatabaseWaitNotice>();
      notice->show();
    }
    // Checked before waiting as well: a close during the check or the query has already sent its
    // signal, and a wait begun now would not see it.
    if (notice->closedByUser()) throw StartupCancelled();
    auto woken = awaitSignal(notice.get(), &DatabaseWaitNotice::wakeRequested, pause);
    co_await std::move(woken);
    if (notice->closedByUser()) throw StartupCancelled();
  }
}

QCoro::Task<int> removeOrphanedCredentials(std::shared_ptr<TokenStorage> tokens,
                                           std::shared_ptr<GetAllOrganizationsUseCase> organizations) {
  auto store = std::dynamic_pointer_cast<SecureTokenStorage>(tokens);
  // Only SecureTokenStorage can list its scopes, so for another kind of storage, or null, nothing
  // is cleared.
  if (!store) co_return 0;
  auto listTask = organizations->call();
  // Loaded before any deletion, so a failure here leaves the credentials untouched. An empty
  // result means that no scope is owned, and all listed ones are cleared.
  const QList<OrganizationEntity> kept = co_await std::move(listTask);
  QSet<QString> owned;
  for (const OrganizationEntity& organization : kept) owned.insert(comparableScope(organization.baseUrl));
  auto scopesTask = store->scopes();
  const QStringList scopes = co_await std::move(scopesTask);
  int cleared = 0;
  // Runs over a copy of the list, since the deletes below rewrite the stored one.
  for (const QString& scope : scopes) {
    if (owned.contains(comparableScope(scope))) continue;
    // All three kinds are deleted, whichever exist, as a missing entry is no failure. The scope
    // leaves the stored list once none of them holds a value.
    auto token = store->deleteToken(scope);
    co_await std::move(token);
    auto session = store->deleteSessionId(scope);
    co_await std::move(session);
    auto csrf = store->deleteCsrfToken(scope);
    co_await std::move(csrf);
    // Counts listed scopes, not entries: an unowned scope with a token and two cookies adds 1.
    ++cleared;
  }
  co_return cleared;
}

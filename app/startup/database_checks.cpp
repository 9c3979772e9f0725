#include "startup/database_checks.h"

#include "core/async/signal_wait.h"
#include "core/qml/tavrel_qml.h"
#include "data/database/app_database.h"
#include "data/database/sql_exception.h"
#include "domain/organizations/usecases/organizations_use_cases.h"
#include "i18n/locale_settings.h"
#include "services/token_storage/secure_token_storage.h"

#include <QDebug>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSet>

#include <sqlite3.h>

DatabaseWaitNotice::DatabaseWaitNotice(QObject* parent) : QObject(parent) {}

DatabaseWaitNotice::~DatabaseWaitNotice() {
  if (window_) {
    if (auto* engine = qmlEngine(window_)) engine->rootContext()->setContextProperty(QStringLiteral("notice"), nullptr);
    window_->hide();
    window_->deleteLater();
  }
}

void DatabaseWaitNotice::show() {
  if (window_) return;
  const auto& texts = LocaleSettings::instance().translations().localData;
  // The window has an engine of its own that goes with it.
  auto* engine = new QQmlEngine();
  engine->rootContext()->setContextProperty(QStringLiteral("notice"), this);
  QQmlComponent component(engine);
  component.setData(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
Window {
    id: window
    objectName: "startupDatabaseWaitWindow"
    property string heading
    property string message
    property string retryText
    property string closeText
    title: "Tavrel"
    width: 480
    height: 240
    visible: true
    color: "#ffffff"
    onClosing: if (notice) notice.closeByUser()
    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Label {
            Layout.fillWidth: true
            text: window.heading
            wrapMode: Text.Wrap
            font.pixelSize: 16
            font.bold: true
            color: "#1f2533"
        }
        Label {
            objectName: "startupDatabaseWaitText"
            Layout.fillWidth: true
            Layout.fillHeight: true
            text: window.message
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            color: "#1f2533"
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            Button {
                objectName: "startupDatabaseWaitRetry"
                text: window.retryText
                Accessible.name: window.retryText
                focus: true
                onClicked: if (notice) notice.retry()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
            }
            Button {
                objectName: "startupDatabaseWaitClose"
                text: window.closeText
                Accessible.name: window.closeText
                onClicked: window.close()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
            }
        }
    }
}
)",
                    tavrelViewUrl(QStringLiteral("startup/DatabaseWait.qml")));
  auto* window = qobject_cast<QQuickWindow*>(component.createWithInitialProperties({
      {QStringLiteral("heading"), texts.databaseBusyTitle},
      {QStringLiteral("message"), texts.databaseBusy},
      {QStringLiteral("retryText"), texts.databaseBusyRetry},
      {QStringLiteral("closeText"), texts.databaseBusyClose},
  }));
  if (!window) {
    qWarning().noquote() << "database wait window:" << component.errorString();
    engine->deleteLater();
    return;
  }
  engine->setParent(window);
  window_ = window;
}

void DatabaseWaitNotice::retry() { Q_EMIT wakeRequested(); }

void DatabaseWaitNotice::closeByUser() {
  closed_ = true;
  Q_EMIT wakeRequested();
}

namespace {

// Another connection (of this or another program) holds a lock SQLite's own wait did not outlast.
bool isHeldElsewhere(const SqlException& error) {
  return error.code() == SQLITE_BUSY || error.code() == SQLITE_LOCKED;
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
    try {
      auto probe = database->execute(QStringLiteral("SELECT 1"));
      co_await std::move(probe);
      co_return;
    } catch (const SqlException& error) {
      if (!isHeldElsewhere(error)) throw;
      qWarning().noquote() << "start-up: the database is in use elsewhere, waiting:" << error.what();
    }
    if (!notice) {
      notice = std::make_unique<DatabaseWaitNotice>();
      notice->show();
    }
    if (notice->closedByUser()) throw StartupCancelled();
    auto woken = awaitSignal(notice.get(), &DatabaseWaitNotice::wakeRequested, pause);
    co_await std::move(woken);
    if (notice->closedByUser()) throw StartupCancelled();
  }
}

QCoro::Task<int> removeOrphanedCredentials(std::shared_ptr<TokenStorage> tokens,
                                           std::shared_ptr<GetAllOrganizationsUseCase> organizations) {
  auto store = std::dynamic_pointer_cast<SecureTokenStorage>(tokens);
  if (!store) co_return 0;
  auto listTask = organizations->call();
  const QList<OrganizationEntity> kept = co_await std::move(listTask);
  QSet<QString> owned;
  for (const OrganizationEntity& organization : kept) owned.insert(comparableScope(organization.baseUrl));
  auto scopesTask = store->scopes();
  const QStringList scopes = co_await std::move(scopesTask);
  int cleared = 0;
  for (const QString& scope : scopes) {
    if (owned.contains(comparableScope(scope))) continue;
    auto token = store->deleteToken(scope);
    co_await std::move(token);
    auto session = store->deleteSessionId(scope);
    co_await std::move(session);
    auto csrf = store->deleteCsrfToken(scope);
    co_await std::move(csrf);
    ++cleared;
  }
  co_return cleared;
}

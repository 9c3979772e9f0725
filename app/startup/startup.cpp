#include "startup/startup.h"

#include "core/qml/tavrel_qml.h"

#include "core/async/spawn.h"
#include "core/config/app_constants.h"
#include "core/network/http_client.h"
#include "core/utils/freed_memory.h"
#include "startup/database_checks.h"
#include "startup/dependencies/configure_dependencies.h"
#include "core/dependency_injection/container.h"
#include "core/preferences/preference_store.h"
#include "data/database/app_database.h"
#include "domain/organizations/usecases/organizations_use_cases.h"
#include "features/app/app_holders.h"
#include "features/conversation/chat_widget_mixin.h"
#include "features/notifications/notifications_cubit.h"
#include "core/widgets/snack_bars.h"
#include "i18n/locale_settings.h"
#include "i18n/translation_provider.h"
#include "navigation/navigation_qml.h"
#include "services/firebase/firebase_service.h"
#include "services/localization/localization_service.h"
#include "services/media/media_player.h"
#include "services/notifications/local_notifications_service.h"
#include "services/real_time/multi_polling_service.h"
#include "services/token_storage/token_storage.h"
#include "services/window/app_window.h"

#include <QDebug>
#include <QEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

QCoro::Task<> ensureDependenciesInitialized(std::shared_ptr<CoreModule> core) {
  auto& container = Container::instance();
  {
    // The constants come from the stored preferences, read here once.
    PreferenceStore preferences;
    auto init = AppConstants::init(preferences);
    co_await std::move(init);
  }
  if (container.isRegistered<LocalNotificationsService>()) co_return;
  auto configure = configureDependencies(container, std::move(core));
  co_await std::move(configure);
  // A database that cannot open stops start-up here rather than at its first use; one
  // held by another program is waited for, in the user's language.
  auto database = container.get<AppDatabase>();
  auto language = container.get<LocalizationService>()->init(container.get<PreferenceStore>());
  co_await std::move(language);
  auto probe = openDatabaseWaitingForLocks(database);
  co_await std::move(probe);
  // A damaged file was kept and replaced: said once, on the first window. The keys of
  // the organizations it held have nothing left to serve.
  if (!database->movedAside().isEmpty()) {
    SnackBars::instance()->showWhenShown([file = QFileInfo(database->movedAside()).fileName()] {
      return LocaleSettings::instance().translations().localData.databaseMovedAside(file);
    });
    spawn(removeOrphanedCredentials(container.get<TokenStorage>(), container.get<GetAllOrganizationsUseCase>()),
          "start-up: keys of lost organizations");
  }
}

StartupSteps StartupSteps::forView(QQuickView* view) {
  StartupSteps s;
  s.initMediaEngine = [] { MediaPlayer::ensureInitialized(); };
  s.initWindowManager = [view]() -> QCoro::Task<> {
    mainAppWindow()->attach(view);
    co_return;
  };
  s.initFirebase = [] { return FirebaseService::initialize(); };
  s.ensureDependenciesInitialized = [] { return ::ensureDependenciesInitialized(nullptr); };
  s.initLocalization = [] { return Container::instance().get<LocalizationService>()->init(); };
  s.initLocalNotifications = [] { return Container::instance().get<LocalNotificationsService>()->init(); };
  s.takeLogService = [] {};
  s.runApp = [view] {
    auto* translations = new TranslationProvider(LocaleSettings::instance(), view);
    translations->install(view->rootContext());
    registerNavigationQmlTypes();
    view->setSource(tavrelViewUrl(QStringLiteral("features/app/view/TavrelApp.qml")));
    if (view->status() == QQuickView::Error) {
      QStringList errors;
      for (const auto& e : view->errors()) errors.append(e.toString());
      throw std::runtime_error(errors.join(QLatin1Char('\n')).toStdString());
    }
  };
  return s;
}

QCoro::Task<> Main::startApp(StartupSteps steps) {
  freed_memory::tuneAllocator();
  steps.initMediaEngine();
  auto window = steps.initWindowManager();
  co_await std::move(window);
  auto firebase = steps.initFirebase();
  co_await std::move(firebase);
  auto dependencies = steps.ensureDependenciesInitialized();
  co_await std::move(dependencies);
  auto localization = steps.initLocalization();
  co_await std::move(localization);
  auto notifications = steps.initLocalNotifications();
  co_await std::move(notifications);
  steps.takeLogService();
  steps.runApp();
}

namespace {

// Ends the process with status 1 when the error window closes.
class CloseWatcher : public QObject {
 public:
  CloseWatcher(std::function<void(int)> exit, QObject* parent) : QObject(parent), exit_(std::move(exit)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close && exit_) {
      auto exit = std::move(exit_);
      exit_ = nullptr;
      watched->deleteLater();
      exit(1);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void(int)> exit_;
};

}  // namespace

QQuickWindow* showStartupError(const QString& message, std::function<void(int)> exit) {
  // Each window has an engine of its own that goes with it.
  auto* engine = new QQmlEngine();
  QQmlComponent component(engine);
  component.setData(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
Window {
    id: window
    objectName: "startupErrorWindow"
    property string message
    title: "Tavrel"
    width: 480
    height: 220
    visible: true
    color: "#ffffff"
    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Label {
            text: "Tavrel could not start."
            font.pixelSize: 16
            font.bold: true
            color: "#1f2533"
        }
        Label {
            objectName: "startupErrorText"
            Layout.fillWidth: true
            Layout.fillHeight: true
            text: window.message
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            color: "#1f2533"
        }
        Button {
            objectName: "startupErrorClose"
            Layout.alignment: Qt.AlignRight
            text: "Close"
            Accessible.name: "Close"
            onClicked: window.close()
        }
    }
}
)",
                    tavrelViewUrl(QStringLiteral("startup/StartupError.qml")));
  auto* window = qobject_cast<QQuickWindow*>(component.createWithInitialProperties({{"message", message}}));
  if (!window) {
    qWarning().noquote() << "start-up error window:" << component.errorString();
    engine->deleteLater();
    if (exit) exit(1);
    return nullptr;
  }
  engine->setParent(window);
  window->installEventFilter(new CloseWatcher(std::move(exit), window));
  return window;
}

namespace {

// The longest the end of the program waits for the event connections to stop
// (their polls aborted, their queues deleted), and then for the requests still in
// flight, cut short, to wind down.
constexpr std::chrono::milliseconds kConnectionsStopWait{2'000};
constexpr std::chrono::milliseconds kRequestsEndWait{2'000};

void stopEventConnections(Container& container) {
  const auto polling = container.existing<MultiPollingService>();
  if (!polling) return;
  auto stopped = std::make_shared<bool>(false);
  auto closing = [](std::shared_ptr<MultiPollingService> polling, std::shared_ptr<bool> stopped) -> QCoro::Task<> {
    std::exception_ptr failure;
    try {
      auto closeAll = polling->closeAll();
      co_await std::move(closeAll);
    } catch (...) {
      failure = std::current_exception();
    }
    *stopped = true;
    // Logged by spawn.
    if (failure) std::rethrow_exception(failure);
  };
  spawn(closing(polling, stopped), "shut-down: the event connections");
  if (!turnEventsUntil([stopped] { return *stopped; }, kConnectionsStopWait)) {
    qWarning().noquote() << "shut-down: the event connections did not stop in time";
  }
}

}  // namespace

void shutdownApp() {
  auto& container = Container::instance();
  // Before what is in flight is ended: messages still on their way are kept with their conversations' texts.
  ChatWidgetMixin::keepSentOnQuit();
  // The sound effect belongs to the multimedia library, whose globals go before
  // the static destructors would reach the container.
  if (const auto notifications = container.existing<NotificationsCubit>()) {
    try {
      notifications->close();
    } catch (const std::exception& e) {
      qWarning().noquote() << "shut-down: the notifications did not close:" << e.what();
    }
  }
  // No poll asks its server again, and the servers let their queues go.
  stopEventConnections(container);
  AppHolders::instance()->reset();
  container.reset();
  // What is still in flight holds its client and its callers: ended now, they free them.
  if (!HttpClient::endAll(QStringLiteral("The program is closing"), kRequestsEndWait)) {
    qWarning().noquote() << "shut-down:" << HttpClient::requestsInFlight() << "requests did not end in time";
  }
}

// Qt reads only the system's certificate folders; like OpenSSL, let SSL_CERT_FILE
// name the trusted authorities instead.
static void trustCertificateFileFromEnvironment() {
  const QString path = qEnvironmentVariable("SSL_CERT_FILE");
  if (path.isEmpty()) return;
  const QList<QSslCertificate> authorities = QSslCertificate::fromPath(path);
  if (authorities.isEmpty()) return;
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.addCaCertificates(authorities);
  QSslConfiguration::setDefaultConfiguration(configuration);
}

void runMain(StartupSteps steps, std::function<void(int)> exit) {
  trustCertificateFileFromEnvironment();
  if (!exit) {
    exit = [](int status) {
      std::fflush(stdout);
      std::fflush(stderr);
      std::quick_exit(status);
    };
  }
  auto guarded = [](StartupSteps steps, std::function<void(int)> exit) -> QCoro::Task<> {
    QString failure;
    try {
      auto start = Main::startApp(std::move(steps));
      co_await std::move(start);
      co_return;
    } catch (const StartupCancelled&) {
      // The user closed the start: nothing failed that needs saying.
      exit(1);
      co_return;
    } catch (const std::exception& e) {
      failure = QString::fromUtf8(e.what());
    } catch (...) {
      failure = QStringLiteral("unknown error");
    }
    qCritical().noquote() << "start-up failed:" << failure;
    showStartupError(failure, std::move(exit));
  };
  spawn(guarded(std::move(steps), std::move(exit)), "start-up");
}

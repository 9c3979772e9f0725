// The service catalogue: the grid's column rule, and the page against the
// development server through a failed answer and "Try again".

#include "core/config/app_constants.h"
#include "core/dependency_injection/container.h"
#include "core/network/dio_factory.h"
#include "core/network/interceptors/http_logger_interceptor.h"
#include "core/qml/tavrel_qml.h"
#include "core/utils/link_launcher.h"
#include "data/korvane/datasources/korvane_services_data_source_impl.h"
#include "data/korvane/repositories_impl/korvane_services_repository_impl.h"
#include "domain/korvane/usecases/korvane_services_use_cases.h"
#include "features/korvane_services/korvane_services_cubit.h"
#include "features/korvane_services/korvane_services_view_model.h"
#include "services/token_storage/in_memory_token_storage.h"

#include "support/await.h"
#include "support/devserver.h"
#include "support/qml_view.h"
#include "support/view_shots.h"
#include "support/silent_log_sink.h"

#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::QmlView;
using testing_support::waitUntil;

namespace {

// Checks how a width becomes a column count, which addresses may open, and how the services page
// behaves against the development server. The grid and address tests call plain functions. The
// page tests share a fixture that saves a token, registers an HTTP client, builds the cubit and
// writes a small QML host for the view. A page test calls load() first, because the model gets its
// launcher and cubit there; clicks then go through the window, and results are read from the
// model, the visible items and the recorded launches.
TEST(ServiceGrid, ColumnsFollowTheWidthBetweenTwoAndTwelve) {
  struct Case {
    bool wide;
    double width;
    int columns;
  };
  // The flag picks the card width. Wide cards give 6 columns at 3000, so the same rate would give
  // 13 at 6500; the expected 12 is the upper limit. A width of 0 still gives the lower limit of 2.
  for (const Case& c : {Case{true, 1000, 2}, Case{true, 3000, 6}, Case{true, 6500, 12}, Case{false, 300, 2},
                        Case{false, 760, 4}, Case{true, 0, 2}}) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(serviceGridColumns(c.width, serviceCardWidth(c.wide)), c.columns);
  }
  EXPECT_EQ(serviceCardHeight(ScreenSize::sMobile), 260);
  EXPECT_EQ(serviceCardHeight(ScreenSize::tablet), 230);
  EXPECT_EQ(serviceCardHeight(ScreenSize::lTablet), 210);
  EXPECT_EQ(serviceCardHeight(ScreenSize::desktop), 240);
}

TEST(ServiceGrid, OnlyWebAddressesOpen) {
  EXPECT_TRUE(isOpenableServiceUrl(QUrl("https://mail.example.com/inbox")));
  EXPECT_TRUE(isOpenableServiceUrl(QUrl("http://127.0.0.1:8080/x")));
  EXPECT_FALSE(isOpenableServiceUrl(QUrl("file:///usr/bin/xterm")));
  EXPECT_FALSE(isOpenableServiceUrl(QUrl("javascript:alert(1)")));
  EXPECT_FALSE(isOpenableServiceUrl(QUrl("smb://host/share")));
  // The scheme is an accepted one here, but there is no host, so a check of the scheme alone would
  // let this through.
  EXPECT_FALSE(isOpenableServiceUrl(QUrl("https://")));
}

using testing_support::SilentLogSink;

// Records addresses instead of starting a browser. canLaunch() agrees to everything, so an address
// missing from the list was turned down before it reached the launcher.
class ServicesRecordingLauncher : public UrlLauncher {
 public:
  bool canLaunch(const QUrl&) override { return true; }
  bool launch(const QUrl& url) override {
    launched.append(url);
    return true;
  }
  QList<QUrl> launched;
};

class KorvaneServicesViewTest : public testing_support::DevServerTest {
 protected:
  void SetUp() override {
    DevServerTest::SetUp();
    const auto me = server().user();
    AppConstants::baseUrl = server().baseUrl();
    AppConstants::selectedOrganizationId = 5;
    auto tokens = std::make_shared<InMemoryTokenStorage>();
    // The same storage goes into the client below, and the save is awaited so that the credentials
    // are there before the first request.
    await(tokens->saveToken(server().baseUrl(), me.email, me.apiKey));
    // A client left over in the container is dropped first, so that requests go to this test's
    // server.
    Container::instance().unregister<HttpClient>();
    Container::instance().registerSingleton<HttpClient>(
        DioFactory::build(server().baseUrl(), tokens, std::make_shared<SilentLogSink>()));
    auto repository =
        std::make_shared<KorvaneServicesRepositoryImpl>(std::make_shared<KorvaneServicesDataSourceImpl>());
    cubit = std::make_shared<KorvaneServicesCubit>(std::make_shared<GetServicesUseCase>(repository));

    // A failed assertion here ends SetUp and skips the test body, but TearDown still runs, so it
    // has to cope with a view that was not created.
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Host.qml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The alias on the root makes the QML model reachable from C++; load() looks it up by the name
    // servicesModel.
    file.write(R"(
import QtQuick
import Tavrel
Rectangle {
    color: Theme.style.scaffoldBackground
    property alias servicesModel: servicesModel
    KorvaneServicesViewModel { id: servicesModel }
    KorvaneServicesView { anchors.fill: parent; model: servicesModel }
}
)");
    // Closing writes out the buffered text before the view reads the file.
    file.close();
    // The view is only built here, not loaded, so a test can still prepare a server failure before
    // calling load().
    view = std::make_unique<QmlView>(QUrl::fromLocalFile(path), QSize(1280, 800));
  }

  // The view goes first, so the page and its model are gone before the client and the static
  // settings they ran with are taken away.
  void TearDown() override {
    view.reset();
    Container::instance().unregister<HttpClient>();
    AppConstants::baseUrl.clear();
    AppConstants::selectedOrganizationId.reset();
    DevServerTest::TearDown();
  }

  // Loads the page; the model gets its holder before it starts loading.
  KorvaneServicesViewModel* load() {
    if (!view->load()) {
      // ASSERT macros need a void function, so the failure is added by hand and the caller checks
      // for null.
      ADD_FAILURE() << view->errors().toStdString();
      return nullptr;
    }
    auto* model = view->root()->property("servicesModel").value<KorvaneServicesViewModel*>();
    model->setUrlLauncher(launcher);
    model->setCubit(cubit);
    return model;
  }

  // Searches depth first and returns the first visible match. A hidden item counts as absent,
  // which is why a null result can prove that something is not shown.
  static QQuickItem* findItem(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name && from->isVisible()) return from;
    for (auto* child : from->childItems()) {
      if (auto* found = findItem(child, name)) return found;
    }
    return nullptr;
  }
  QQuickItem* item(const QString& name) { return findItem(view->window()->contentItem(), name); }
  // Clicks the middle of the item in window coordinates. The assertion on null leaves only this
  // helper; the test itself goes on.
  void click(QQuickItem* target) {
    ASSERT_NE(target, nullptr);
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(view->window(), Qt::LeftButton, {}, centre.toPoint());
  }

  QTemporaryDir dir;
  std::shared_ptr<KorvaneServicesCubit> cubit;
  std::shared_ptr<ServicesRecordingLauncher> launcher = std::make_shared<ServicesRecordingLauncher>();
  std::unique_ptr<QmlView> view;
};

TEST_F(KorvaneServicesViewTest, AFailedAnswerShowsErrorAndTryAgainLoadsTheCards) {
  // One failure is ordered, so the first load fails and the retry gets a real answer. This has to
  // come before load(), which sends the first request.
  server().call("POST", "/devserver/fail_path", {{"path", "/tavrel/v1/services/"}, {"count", 1}});
  KorvaneServicesViewModel* model = load();
  ASSERT_NE(model, nullptr);
  // Placeholders first, then the error.
  EXPECT_TRUE(model->skeleton());
  ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("servicesError")) != nullptr; }));
  EXPECT_EQ(item(QStringLiteral("servicesGrid")), nullptr);

  click(item(QStringLiteral("servicesTryAgain")));
  // Both flags are awaited, because loading can also end with the placeholders gone and an error
  // in their place.
  ASSERT_TRUE(waitUntil([&] { return !model->skeleton() && !model->error(); }));
  ASSERT_EQ(model->services()->rowCount(), 3);
  EXPECT_EQ(model->services()->index(0).data(ServiceListModel::NameRole).toString(), QStringLiteral("Personal account"));
  ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("serviceOpen")) != nullptr; }));
  // Each card shows the service's own icon, not the placeholder.
  ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("serviceIcon")) != nullptr; }));
  EXPECT_EQ(item(QStringLiteral("serviceIconFallback")), nullptr);

  // "Open" hands the service's web address to the browser.
  click(item(QStringLiteral("serviceOpen")));
  ASSERT_EQ(launcher->launched.size(), 1);
  EXPECT_EQ(launcher->launched.first().toString(), server().baseUrl() + QStringLiteral("/services/account"));
  EXPECT_FALSE(model->open(QStringLiteral("file:///bin/sh")));
  // The count is still 1: the file address was refused before the launcher could record it.
  EXPECT_EQ(launcher->launched.size(), 1);

  // A pull-down refresh passes through the placeholders and ends with the cards.
  model->refresh();
  // No event loop runs between refresh() and these checks, so the switch to the 15 placeholder
  // rows has to happen inside the call.
  EXPECT_TRUE(model->refreshing());
  EXPECT_TRUE(model->skeleton());
  EXPECT_EQ(model->services()->rowCount(), 15);
  ASSERT_TRUE(waitUntil([&] { return !model->refreshing(); }));
  EXPECT_EQ(model->services()->rowCount(), 3);
}

TEST_F(KorvaneServicesViewTest, Shots) {
  KorvaneServicesViewModel* model = load();
  ASSERT_NE(model, nullptr);
  ASSERT_TRUE(waitUntil([&] { return !model->skeleton(); }));
  // Two widths are given, so 16 shots means 8 for each width.
  EXPECT_EQ(testing_support::saveShots(view->window(), LocaleSettings::instance(), QStringLiteral("korvane_services"),
                                       {{1280, "wide"}, {420, "narrow"}}, 800),
            16);
}

}  // namespace

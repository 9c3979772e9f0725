// The personal-account page: its address from the development server, the
// meeting-link rule, and the switch-call dialog both ways.

#include "core/config/app_constants.h"
#include "core/dependency_injection/container.h"
#include "core/network/dio_factory.h"
#include "core/network/interceptors/http_logger_interceptor.h"
#include "data/korvane/datasources/korvane_services_data_source_impl.h"
#include "data/korvane/repositories_impl/korvane_services_repository_impl.h"
#include "domain/korvane/usecases/korvane_services_use_cases.h"
#include "domain/organizations/entities/organization_entity.h"
#include "features/call/call_cubit.h"
#include "features/lk/lk_view_model.h"
#include "features/organizations/organizations_state.h"
#include "navigation/app_router.h"
#include "services/token_storage/in_memory_token_storage.h"

#include "support/await.h"
#include "support/devserver.h"
#include "support/qml_view.h"
#include "support/silent_log_sink.h"

#include <QFile>
#include <QPointer>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::QmlView;
using testing_support::waitUntil;

namespace {

// Checks where the account page gets its address and which of its links turn into calls. The link
// rules are tested as plain functions against this base address. The fixture connects a view model
// to a call cubit, to the development server for the service lookup, and to an empty QML window in
// which the switch dialog can open. A link goes into handleNavigation(): false leaves it to the
// page, true means the model took it, and the outcome is read from the call cubit once
// isHandlingMeetingLink() is false again.
const QString kLkBase = QStringLiteral("https://meet.example.com/org");

TEST(MeetingLinks, TheBaseAndItsPathsAreMeetingLinks) {
  struct Case {
    QString address;
    bool meeting;
    QString location;
  };
  // The name is the last path part, decoded and without trailing slashes: "/a%20b/" gives "a b",
  // and the bare base gives its own "org". A shared text prefix is not enough, so "/orgx/room" is
  // no meeting link although it starts with the base.
  for (const Case& c : {Case{kLkBase, true, "org"}, Case{kLkBase + "/", true, "org"}, Case{kLkBase + "//", true, "org"},
                        Case{kLkBase + "/room-7", true, "room-7"}, Case{kLkBase + "/a%20b/", true, "a b"},
                        Case{kLkBase + "x", false, {}}, Case{kLkBase + "x/room", false, {}},
                        Case{"https://other.example.com/org/room", false, {}}}) {
    SCOPED_TRACE(c.address.toStdString());
    EXPECT_EQ(isMeetingLink(c.address, kLkBase), c.meeting);
    // The name is compared for meeting links only; the other cases leave it empty as a filler.
    if (c.meeting) {
      EXPECT_EQ(extractMeetingLocationName(QUrl(c.address)), c.location);
    }
  }
  // With an empty base no address counts as a meeting link, although every string starts with an
  // empty one.
  EXPECT_FALSE(isMeetingLink(kLkBase, QString()));
  EXPECT_EQ(extractMeetingLocationName(QUrl("https://meet.example.com")), QString());

  // The call address drops a fragment of the page, so the call view adds its own once.
  EXPECT_EQ(meetingCallAddress(QUrl(kLkBase + "/room-7")), kLkBase + "/room-7");
  EXPECT_EQ(meetingCallAddress(QUrl(kLkBase + "/room-7#config.x=1")), kLkBase + "/room-7");
}

// No selection and the unknown id 3 both give an empty base. Id 2 gives its own address, not the
// first in the list, without the outer spaces and both trailing slashes.
TEST(MeetingLinks, TheBaseIsTheSelectedOrganizationsMeetingUrlTrimmed) {
  OrganizationsState state;
  OrganizationEntity a;
  a.id = 1;
  a.meetingUrl = QStringLiteral("https://a.example.com/meet");
  OrganizationEntity b;
  b.id = 2;
  b.meetingUrl = QStringLiteral("  https://b.example.com/meet//  ");
  state.organizations = {a, b};
  EXPECT_EQ(meetingBaseUrlOf(state), QString());
  state.selectedOrganizationId = 2;
  EXPECT_EQ(meetingBaseUrlOf(state), QStringLiteral("https://b.example.com/meet"));
  state.selectedOrganizationId = 3;
  EXPECT_EQ(meetingBaseUrlOf(state), QString());
}

using testing_support::SilentLogSink;

// Drives the view model directly, without the account page's own QML. The window serves as the
// parent for the dialog and as the target for clicks.
class LkViewModelTest : public testing_support::DevServerTest {
 protected:
  void SetUp() override {
    DevServerTest::SetUp();
    const auto me = server().user();
    AppConstants::baseUrl = server().baseUrl();
    AppConstants::selectedOrganizationId = 5;
    auto tokens = std::make_shared<InMemoryTokenStorage>();
    // Awaited, so the credentials are in the storage before the first service request is sent.
    await(tokens->saveToken(server().baseUrl(), me.email, me.apiKey));
    Container::instance().unregister<HttpClient>();
    Container::instance().registerSingleton<HttpClient>(
        DioFactory::build(server().baseUrl(), tokens, std::make_shared<SilentLogSink>()));
    getServiceById = std::make_shared<GetServiceByIdUseCase>(
        std::make_shared<KorvaneServicesRepositoryImpl>(std::make_shared<KorvaneServicesDataSourceImpl>()));

    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Host.qml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // An empty item is enough, because the tests need just a root to hand to handleNavigation()
    // and to search for the dialog.
    file.write("import QtQuick\nItem {}\n");
    file.close();
    view = std::make_unique<QmlView>(QUrl::fromLocalFile(path), QSize(800, 600));
    // Loaded already in SetUp, since view->root() has to exist before a test passes it on.
    ASSERT_TRUE(view->load()) << view->errors().toStdString();

    model.setGetServiceById(getServiceById);
    // The model gets a plain pointer. The call cubit is declared before the model, so it is
    // destroyed after it; keep that order.
    model.setCallCubit(&call);
    // The base comes from a function, so the tests need no organization state and always compare
    // with kLkBase.
    model.setMeetingBase([] { return kLkBase; });
    model.setWide(true);
  }

  void TearDown() override {
    // Dropped first, so the window and what lives under it are gone before the client is
    // unregistered.
    view.reset();
    Container::instance().unregister<HttpClient>();
    AppConstants::baseUrl.clear();
    AppConstants::selectedOrganizationId.reset();
    DevServerTest::TearDown();
  }

  void click(QQuickItem* target) {
    ASSERT_NE(target, nullptr);
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(view->window(), Qt::LeftButton, {}, centre.toPoint());
  }
  // A button of the open switch dialog, once its opening transition is over. A closing
  // dialog from before is skipped: it is deleted meanwhile.
  QQuickItem* waitForButton(const QString& name) {
    // A guarded pointer turns null if the dialog is deleted while events run. After a timeout the
    // result is null as well, and click() reports that as a failure.
    QPointer<QQuickItem> found;
    waitUntil([&] {
      for (QObject* dialog : view->root()->findChildren<QObject*>(QStringLiteral("switchCallDialog"))) {
        if (!dialog->property("opened").toBool()) continue;
        found = dialog->findChild<QQuickItem*>(name);
        if (found) return true;
      }
      return false;
    });
    return found;
  }

  std::shared_ptr<GetServiceByIdUseCase> getServiceById;
  CallCubit call;
  LkViewModel model;
  QTemporaryDir dir;
  std::unique_ptr<QmlView> view;
};

TEST_F(LkViewModelTest, LoadsThePersonalAccountAddressAndRetriesAfterAFailure) {
  // One failure is ordered for the personal account's own path, so the first request fails and the
  // second one succeeds.
  server().call("POST", "/devserver/fail_path",
                {{"path", "/tavrel/v1/services/00000000-0000-0000-0000-000000000001"}, {"count", 1}});
  // retry() also serves as the first load. The status is "loading" as soon as it returns, before
  // an answer can arrive.
  model.retry();
  EXPECT_EQ(model.status(), QStringLiteral("loading"));
  ASSERT_TRUE(waitUntil([&] { return model.status() == QStringLiteral("error"); }));
  model.retry();
  ASSERT_TRUE(waitUntil([&] { return model.status() == QStringLiteral("loaded"); }));
  EXPECT_EQ(model.url().toString(), server().baseUrl() + QStringLiteral("/services/account"));
  // The account page links to the organization's meeting room.
  const auto page = server().call("GET", "/services/account");
  EXPECT_EQ(page.status, 200);
  EXPECT_TRUE(page.body.contains("/devserver/meet/team-standup"));
}

TEST_F(LkViewModelTest, AMeetingLinkOpensTheCallAndOthersLoad) {
  // False hands the link back to the page: "/orgx/room" merely shares its first letters with the
  // base, and no call starts.
  EXPECT_FALSE(model.handleNavigation(QUrl(kLkBase + "x/room"), view->root()));
  EXPECT_FALSE(call.isCallActive());

  ASSERT_TRUE(model.handleNavigation(QUrl(kLkBase + "/room-7#frag"), view->root()));
  // handleNavigation() returns before the work is over, so the call is checked after the flag has
  // cleared.
  ASSERT_TRUE(waitUntil([&] { return !model.isHandlingMeetingLink(); }));
  EXPECT_TRUE(call.isCallActive());
  // The call gets the address without "#frag", and the name comes from the path alone.
  EXPECT_EQ(call.meetUrl(), kLkBase + "/room-7");
  EXPECT_EQ(call.meetLocationName(), QStringLiteral("room-7"));
}

TEST_F(LkViewModelTest, TheSwitchCallDialogStaysOrSwitches) {
  // A running call is what makes the next meeting link ask through the dialog instead of opening
  // at once.
  call.openCall(QStringLiteral("first"), kLkBase + "/first");

  // Stay: the call is unchanged; a second link meanwhile loads normally.
  ASSERT_TRUE(model.handleNavigation(QUrl(kLkBase + "/second"), view->root()));
  EXPECT_TRUE(model.isHandlingMeetingLink());
  // One link is handled at a time. While the dialog waits for an answer, a further meeting link is
  // refused here and opens no second dialog.
  EXPECT_FALSE(model.handleNavigation(QUrl(kLkBase + "/third"), view->root()));
  click(waitForButton(QStringLiteral("switchCallStay")));
  ASSERT_TRUE(waitUntil([&] { return !model.isHandlingMeetingLink(); }));
  EXPECT_EQ(call.meetLocationName(), QStringLiteral("first"));

  // End and join: the old call closes and the new one opens.
  ASSERT_TRUE(model.handleNavigation(QUrl(kLkBase + "/second"), view->root()));
  click(waitForButton(QStringLiteral("switchCallJoin")));
  ASSERT_TRUE(waitUntil([&] { return !model.isHandlingMeetingLink(); }));
  // The call is active again under the second name and address, so joining replaced the first call
  // rather than just ending it.
  EXPECT_TRUE(call.isCallActive());
  EXPECT_EQ(call.meetLocationName(), QStringLiteral("second"));
  EXPECT_EQ(call.meetUrl(), kLkBase + "/second");
}

}  // namespace

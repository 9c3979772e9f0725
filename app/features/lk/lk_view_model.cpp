/*
 * Finds the address of the personal account page and catches navigation to meeting links inside
 * it. load and refresh both get the address from getLkUrl, but only load moves the status through
 * loading, loaded and error. handleNavigation compares an address with the selected organization's
 * meeting base and hands a match to openMeeting, which may ask about a running call first. Since
 * the model can be destroyed during any wait, the coroutines check a QPointer to it after
 * resuming.
 */
#include "features/lk/lk_view_model.h"

#include "core/async/spawn.h"
#include "core/dependency_injection/container.h"
#include "core/qml/tavrel_qml.h"
#include "core/utils/dialog_answer.h"
#include "domain/korvane/usecases/korvane_services_use_cases.h"
#include "features/app/app_holders.h"
#include "features/call/call_cubit.h"
#include "features/organizations/organizations_cubit.h"
#include "navigation/app_router.h"

#include <QDebug>

namespace {

QString withoutTrailingSlashes(QString text) {
  while (text.endsWith(QLatin1Char('/'))) text.chop(1);
  return text;
}

bool isWebAddress(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

}  // namespace

// Empty when no organization is selected, the selected one is not in the list, or it has no
// meeting address; isMeetingLink then matches nothing.
QString meetingBaseUrlOf(const OrganizationsState& state) {
  for (const OrganizationEntity& organization : state.organizations) {
    if (state.selectedOrganizationId && organization.id == *state.selectedOrganizationId) {
      return withoutTrailingSlashes(organization.meetingUrl.value_or(QString()).trimmed());
    }
  }
  return {};
}

bool isMeetingLink(const QString& address, const QString& meetingBase) {
  if (meetingBase.isEmpty()) return false;
  const QString link = withoutTrailingSlashes(address.trimmed());
  // The added slash keeps the match to whole path parts: with base "m/a", "m/a/room" matches and
  // "m/ab" does not.
  return link == meetingBase || link.startsWith(meetingBase + QLatin1Char('/'));
}

QString extractMeetingLocationName(const QUrl& url) {
  // Split while still encoded and decoded afterwards, so an escaped slash stays inside its
  // segment: "/x/a%2Fb" gives "a/b", not "b".
  const QStringList segments = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (segments.isEmpty()) return {};
  return QUrl::fromPercentEncoding(segments.last().toUtf8());
}

// Drops the part after "#" and keeps the query.
QString meetingCallAddress(const QUrl& url) { return url.adjusted(QUrl::RemoveFragment).toString(); }

QCoro::Task<bool> showSwitchCallDialog(QQuickItem* context) {
  QObject* dialog = createDialog(context, tavrelViewUrl(QStringLiteral("features/lk/view/SwitchCallDialog.qml")), {});
  if (!dialog) co_return false;
  // The dialog may be destroyed elsewhere while the answer is awaited, so it is deleted only if it
  // still exists.
  QPointer<QObject> guard(dialog);
  auto asking = askDialog(dialog);
  const bool answer = co_await std::move(asking);
  if (guard) guard->deleteLater();
  co_return answer;
}

LkViewModel::LkViewModel(QObject* parent) : QObject(parent) {}

LkViewModel::~LkViewModel() = default;

void LkViewModel::componentComplete() {
  auto& container = Container::instance();
  if (!getServiceById_ && container.isRegistered<GetServiceByIdUseCase>()) {
    getServiceById_ = container.get<GetServiceByIdUseCase>();
  }
  if (!callCubit_) callCubit_ = qobject_cast<CallCubit*>(AppHolders::instance()->callCubit());
  if (!meetingBase_) {
    // Reads the organizations at every call, so a newly selected organization counts at once.
    meetingBase_ = [] {
      auto* organizations = qobject_cast<OrganizationsCubit*>(AppHolders::instance()->organizationsCubit());
      return organizations ? meetingBaseUrlOf(organizations->state()) : QString();
    };
  }
  // Comes last because the lookup needs the service source set above.
  retry();
}

void LkViewModel::setWide(bool wide) {
  if (wide_ == wide) return;
  wide_ = wide;
  Q_EMIT wideChanged();
}

QCoro::Task<QUrl> LkViewModel::getLkUrl() {
  // The local copy keeps the use case alive over the wait, and no member is read after it.
  // Failures leave as exceptions, which load and refresh catch.
  auto useCase = getServiceById_;
  if (!useCase) throw std::runtime_error("no service source");
  KorvaneServiceRequestEntity request{kPersonalAccountServiceId};
  auto task = useCase->call(request);
  const KorvaneServiceEntity service = co_await std::move(task);
  const QUrl url(service.serviceUrl.trimmed());
  // A server-given address that is not a web page never reaches the web view.
  if (!isWebAddress(url)) throw std::runtime_error("the service address is not http(s)");
  co_return url;
}

void LkViewModel::retry() {
  status_ = QStringLiteral("loading");
  Q_EMIT changed();
  spawn(load(), "getLkUrl");
}

QCoro::Task<> LkViewModel::load() {
  QPointer<LkViewModel> self(this);
  // A newer load makes this one outdated: its late address or error is then dropped.
  const int run = ++run_;
  try {
    auto task = getLkUrl();
    const QUrl url = co_await std::move(task);
    if (!self || run_ != run) co_return;
    url_ = url;
    status_ = QStringLiteral("loaded");
  } catch (const std::exception& e) {
    qDebug() << "getLkUrl failed:" << e.what();
    if (!self || run_ != run) co_return;
    status_ = QStringLiteral("error");
  }
  Q_EMIT changed();
}

// Leaves the status untouched, so a failed refresh keeps the page as it was.
void LkViewModel::refresh(bool webViewExists) {
  QPointer<LkViewModel> self(this);
  spawn(
      [](QPointer<LkViewModel> self, bool webViewExists) -> QCoro::Task<> {
        if (!self) co_return;
        QUrl url;
        try {
          auto task = self->getLkUrl();
          url = co_await std::move(task);
        } catch (const std::exception& e) {
          qDebug() << "refresh failed:" << e.what();
          co_return;
        }
        // Without a web view there is nothing to reload, and the fetched address is discarded.
        if (!self || !webViewExists) co_return;
        self->url_ = url;
        Q_EMIT self->changed();
        Q_EMIT self->reloadRequested(url);
      }(self, webViewExists),
      "refreshLk");
}

bool LkViewModel::handleNavigation(const QUrl& url, QQuickItem* context) {
  if (!url.isValid() || handlingMeetingLink_) return false;
  const QString base = meetingBase_ ? meetingBase_() : QString();
  if (base.isEmpty() || !isMeetingLink(url.toString(), base)) return false;
  // Set before the spawn because openMeeting can run to its end without waiting; set afterwards,
  // the flag would stay on and later links would not be handled.
  handlingMeetingLink_ = true;
  Q_EMIT changed();
  spawn(openMeeting(url, context), "openMeeting");
  return true;
}

// Takes its arguments by value so that they outlast the caller during the dialog.
QCoro::Task<> LkViewModel::openMeeting(QUrl url, QPointer<QQuickItem> context) {
  QPointer<LkViewModel> self(this);
  QPointer<CallCubit> call = callCubit_;
  // Runs on every way out, so that the next meeting link can be handled again.
  const auto finish = [self] {
    if (!self) return;
    self->handlingMeetingLink_ = false;
    Q_EMIT self->changed();
  };
  try {
    if (call && call->isCallActive()) {
      auto asking = showSwitchCallDialog(context);
      const bool switchCall = co_await std::move(asking);
      // A refusal, or a view that has gone, leaves the current call running.
      if (!self || !context || !switchCall) {
        finish();
        co_return;
      }
      if (call) call->closeCall();
    }
    if (!self || !context) {
      finish();
      co_return;
    }
    const QString address = meetingCallAddress(url);
    // Read after the dialog, so a layout change made while it was open counts.
    if (wide_) {
      if (call) call->openCall(extractMeetingLocationName(url), address);
    } else {
      AppRouter::router()->push(QStringLiteral("/call"), address);
    }
  } catch (...) {
    // An exception must release the flag too, before it goes on to the spawner.
    finish();
    throw;
  }
  finish();
}

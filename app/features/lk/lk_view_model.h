#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class CallCubit;
class GetServiceByIdUseCase;
struct OrganizationsState;

// The personal-account service's id in the catalogue.
inline const QString kPersonalAccountServiceId = QStringLiteral("00000000-0000-0000-0000-000000000001");

// The selected organization's meeting URL, trimmed, without trailing "/"; "" when none.
QString meetingBaseUrlOf(const OrganizationsState& state);
// The address (trimmed, trailing "/" removed) is the base or continues it with "/".
bool isMeetingLink(const QString& address, const QString& meetingBase);
// The last path segment, percent-decoded; "" when the path has none.
QString extractMeetingLocationName(const QUrl& url);
// The address the call view opens: the loaded one without a fragment (the view adds its own).
QString meetingCallAddress(const QUrl& url);

// The personal-account page of the calendar and mail branches: the address of the
// service, and meeting links of the organization turned into calls of the application.
class LkViewModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  // "loading", "loaded" or "error".
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(QUrl url READ url NOTIFY changed)
  Q_PROPERTY(bool isHandlingMeetingLink READ isHandlingMeetingLink NOTIFY changed)
  // Set by the view: the wide layouts open the call window, the narrow ones the "/call" page.
  Q_PROPERTY(bool wide READ wide WRITE setWide NOTIFY wideChanged)

 public:
  using MeetingBase = std::function<QString()>;

  explicit LkViewModel(QObject* parent = nullptr);
  ~LkViewModel() override;

  void classBegin() override {}
  void componentComplete() override;

  void setGetServiceById(std::shared_ptr<GetServiceByIdUseCase> useCase) { getServiceById_ = std::move(useCase); }
  void setCallCubit(CallCubit* cubit) { callCubit_ = cubit; }
  void setMeetingBase(MeetingBase meetingBase) { meetingBase_ = std::move(meetingBase); }

  QString status() const { return status_; }
  QUrl url() const { return url_; }
  bool isHandlingMeetingLink() const { return handlingMeetingLink_; }
  bool wide() const { return wide_; }
  void setWide(bool wide);

  // The service's address; throws when the request fails or the address is not http(s).
  QCoro::Task<QUrl> getLkUrl();
  // Fetches the address again and shows the progress, then the page or the error.
  Q_INVOKABLE void retry();
  // The top bar's refresh: a new address goes to `reloadRequested` once the web view
  // exists; a failure changes nothing.
  Q_INVOKABLE void refresh(bool webViewExists);
  // Each main-frame navigation of the web view: true when it is the organization's meeting
  // link, which the view must then stop; the call opens after the optional switch dialog,
  // shown over `context`.
  Q_INVOKABLE bool handleNavigation(const QUrl& url, QQuickItem* context);

 Q_SIGNALS:
  void changed();
  void wideChanged();
  void reloadRequested(const QUrl& url);

 private:
  QCoro::Task<> load();
  QCoro::Task<> openMeeting(QUrl url, QPointer<QQuickItem> context);

  std::shared_ptr<GetServiceByIdUseCase> getServiceById_;
  QPointer<CallCubit> callCubit_;
  MeetingBase meetingBase_;
  QString status_ = QStringLiteral("loading");
  QUrl url_;
  bool handlingMeetingLink_ = false;
  bool wide_ = false;
  int run_ = 0;
};

// Asks whether to leave the running call for a new one; false when dismissed or gone.
QCoro::Task<bool> showSwitchCallDialog(QQuickItem* context);

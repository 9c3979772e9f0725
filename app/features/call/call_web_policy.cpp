/*
 * Decides what the call web view may load and which device requests it grants, in both cases by
 * comparing origins with the meeting server and the fixed meeting link prefix. The meeting URL has
 * to pass that comparison before its fragment settings are added and it is handed out as an
 * address. The defaults for server and name are read once, in the constructor, from replaceable
 * functions or else from the application's cubits.
 */
#include "features/call/call_web_policy.h"

#include "core/config/app_constants.h"
#include "domain/messages/entities/message_entity.h"
#include "features/app/app_holders.h"
#include "features/organizations/organizations_cubit.h"
#include "features/profile/profile_cubit.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Gives an address without a port the one its scheme implies, so "https" with and without an
// explicit 443 compare equal. Other schemes give -1.
int defaultPort(const QUrl& url) {
  if (url.scheme() == u"https" || url.scheme() == u"wss") return 443;
  if (url.scheme() == u"http" || url.scheme() == u"ws") return 80;
  return -1;
}

// The name as a JSON string, quotes included.
QByteArray jsonQuoted(const QString& text) {
  // The string is wrapped in an array and the outer brackets are cut off again: ["Ann"] becomes
  // "Ann", with quotes and control characters escaped by the JSON writer.
  QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return array.mid(1, array.size() - 2);
}

CallWebPolicy::Sources& sources() {
  static CallWebPolicy::Sources current;
  return current;
}

}  // namespace

QUrl meetingAddress(const QString& meetUrl, const QString& displayName) {
  QUrl url(meetUrl.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.isRelative()) return {};
  // The existing fragment is taken in encoded form and joined as bytes, so its escapes are not
  // decoded or escaped a second time. A fragment "a=1" ends up as
  // "a=1&config.disableDeepLinking=true&..." and an empty one gets no leading "&".
  const QByteArray own = url.fragment(QUrl::FullyEncoded).toUtf8();
  url.setFragment(QString());
  QByteArray fragment = own;
  if (!fragment.isEmpty()) fragment += '&';
  fragment += "config.disableDeepLinking=true&userInfo.displayName=";
  // Percent-encoding also covers "&" and "#", so a name holding them cannot end its setting early;
  // "Ann" with its quotes becomes %22Ann%22.
  fragment += QUrl::toPercentEncoding(QString::fromUtf8(jsonQuoted(displayName)));
  return QUrl::fromEncoded(url.toEncoded() + '#' + fragment, QUrl::StrictMode);
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
  // Testing one host is enough, because the other must equal it below.
  if (!a.isValid() || !b.isValid() || a.host().isEmpty()) return false;
  return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

bool grantsCallPermission(const QUrl& requestingOrigin, CallPermission permission, const QList<QUrl>& meetingOrigins) {
  if (permission == CallPermission::other) return false;
  return std::any_of(meetingOrigins.cbegin(), meetingOrigins.cend(),
                     [&](const QUrl& origin) { return sameOrigin(requestingOrigin, origin); });
}

CallWebPolicy::CallWebPolicy(QObject* parent)
    : QObject(parent), meetingServerUrl_(selectedMeetingServerUrl()), profileName_(ownFullName()) {}

void CallWebPolicy::setMeetUrl(const QString& url) {
  if (meetUrl_ == url) return;
  meetUrl_ = url;
  Q_EMIT changed();
}

void CallWebPolicy::setDisplayName(const QString& name) {
  if (displayName_ == name) return;
  displayName_ = name;
  Q_EMIT changed();
}

void CallWebPolicy::setMeetingServerUrl(const QString& url) {
  if (meetingServerUrl_ == url) return;
  meetingServerUrl_ = url;
  Q_EMIT changed();
}

QList<QUrl> CallWebPolicy::meetingOrigins() const {
  QList<QUrl> origins;
  const QUrl server(meetingServerUrl_.trimmed(), QUrl::StrictMode);
  // A blank or malformed server address adds no origin, which leaves only the meeting link prefix.
  if (server.isValid() && !server.host().isEmpty()) origins.append(server);
  origins.append(QUrl(MessageEntity::meetingLinkPrefix.toString()));
  return origins;
}

bool CallWebPolicy::isMeetingAddress(const QUrl& url) const {
  // Needed besides the origin test, which would also accept another scheme if the server address
  // used it.
  if (url.scheme() != u"https" && url.scheme() != u"http") return false;
  const QList<QUrl> origins = meetingOrigins();
  return std::any_of(origins.cbegin(), origins.cend(), [&](const QUrl& origin) { return sameOrigin(url, origin); });
}

bool CallWebPolicy::allowed() const { return isMeetingAddress(QUrl(meetUrl_.trimmed(), QUrl::StrictMode)); }

QUrl CallWebPolicy::address() const { return allowed() ? meetingAddress(meetUrl_, displayName_) : QUrl(); }

bool CallWebPolicy::grants(const QUrl& requestingOrigin, const QString& permission) const {
  // An unknown permission name stays "other" and is refused for every origin.
  CallPermission kind = CallPermission::other;
  if (permission == u"camera") kind = CallPermission::camera;
  else if (permission == u"microphone") kind = CallPermission::microphone;
  else if (permission == u"cameraAndMicrophone") kind = CallPermission::cameraAndMicrophone;
  return grantsCallPermission(requestingOrigin, kind, meetingOrigins());
}

// A policy that already exists keeps the values its constructor read.
void CallWebPolicy::setSources(Sources next) { sources() = std::move(next); }

QString CallWebPolicy::selectedMeetingServerUrl() {
  if (sources().meetingServerUrl) return sources().meetingServerUrl();
  auto* cubit = qobject_cast<OrganizationsCubit*>(AppHolders::instance()->organizationsCubit());
  if (!cubit) return {};
  const auto& state = cubit->state();
  // The selection in the state goes first and the one in AppConstants is the fallback. With
  // neither, no organization matches and the result is empty.
  const std::optional<qint64> selected = state.selectedOrganizationId ? state.selectedOrganizationId
                                                                      : AppConstants::selectedOrganizationId;
  for (const auto& organization : state.organizations) {
    if (selected && organization.id == *selected) return organization.meetingUrl.value_or(QString());
  }
  return {};
}

QString CallWebPolicy::ownFullName() {
  if (sources().fullName) return sources().fullName();
  auto* cubit = qobject_cast<ProfileCubit*>(AppHolders::instance()->profileCubit());
  if (!cubit || !cubit->state().user) return {};
  return cubit->state().user->fullName;
}

/*
 * Builds and copies the link to a profile and saves the own status for QML. saveStatus only wraps
 * saveStatusTask, which passes the texts to ProfileCubit::updateStatus and turns its outcome into
 * true or false. Both use the cubit that was set, or else the application's.
 */
#include "features/profile/profile_personal_info_actions.h"

#include "core/config/app_constants.h"
#include "core/network/http_exception.h"
#include "core/widgets/snack_bars.h"
#include "domain/common/entities/server_exception_entity.h"
#include "features/app/app_holders.h"
#include "features/profile/profile_cubit.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>

QString profileShareLink(const QString& baseUrl, qint64 userId) {
  // The base is joined unchanged, so it should bring no trailing slash; id 42 appends "/#user/42".
  return baseUrl + QStringLiteral("/#user/") + QString::number(userId);
}

ProfilePersonalInfoActions::ProfilePersonalInfoActions(QObject* parent) : QObject(parent) {}

ProfileCubit* ProfilePersonalInfoActions::cubit() const {
  // The QPointer turns null when the set cubit is destroyed, and the lookup then falls back to the
  // application's.
  if (cubit_) return cubit_;
  return AppHolders::instance()->get<ProfileCubit>();
}

QObject* ProfilePersonalInfoActions::profileCubitObject() const { return cubit(); }

void ProfilePersonalInfoActions::setProfileCubitObject(QObject* cubit) {
  // Null or an object of another type casts to null, which also restores the fallback.
  cubit_ = qobject_cast<ProfileCubit*>(cubit);
  Q_EMIT profileCubitChanged();
}

QString ProfilePersonalInfoActions::shareProfile(qint64 userId) const {
  const QString link = profileShareLink(AppConstants::baseUrl, userId);
  if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(link);
  return link;
}

QCoro::QmlTask ProfilePersonalInfoActions::saveStatus(QQuickItem* context, const QString& text,
                                                      const QString& emojiName, const QString& emojiCode) {
  return saveStatusTask(context, text, emojiName, emojiCode);
}

// The parameters are taken by value because the coroutine outlives the call: references to the
// caller's strings could dangle after the first suspension.
QCoro::Task<bool> ProfilePersonalInfoActions::saveStatusTask(QPointer<QQuickItem> context, QString text,
                                                             QString emojiName, QString emojiCode) {
  QPointer<ProfileCubit> profile = cubit();
  if (!profile) co_return false;
  UpdateMyStatusRequestEntity request;
  request.statusText = text;
  request.emojiName = emojiName;
  request.emojiCode = emojiCode;
  std::exception_ptr shown;
  try {
    auto task = profile->updateStatus(request);
    co_await std::move(task);
    co_return true;
  } catch (const HttpException&) {
    // Kept for the shared snack bar below. These handlers stand before the std::exception one,
    // which would otherwise catch any type derived from it.
    shown = std::current_exception();
  } catch (const ServerExceptionEntity&) {
    shown = std::current_exception();
  } catch (const std::exception& e) {
    // Nothing to show; it must not cross the event loop either.
    qWarning() << "saving the status failed:" << e.what();
    co_return false;
  }
  // The item may have been destroyed while the save was awaited.
  if (context) showErrorSnackBar(context, shown);
  co_return false;
}

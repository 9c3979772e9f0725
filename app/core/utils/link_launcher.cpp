/*
 * Lets a link through on its scheme, on the launcher's word and, when it leads off the base
 * server, on the user's answer, in that order, so a refused scheme never brings up the dialog.
 * Both coroutines watch their QML object through a QPointer across co_await, as it may be
 * destroyed meanwhile.
 */
#include "core/utils/link_launcher.h"

#include "core/qml/tavrel_qml.h"
#include "core/utils/dialog_answer.h"
#include "core/utils/utils.h"

#include <QDesktopServices>
#include <QPointer>
#include <QQuickItem>

namespace {

const QUrl confirmDialogSource = tavrelViewUrl(QStringLiteral("core/utils/view/ConfirmExternalLaunchDialog.qml"));

}  // namespace

bool DesktopUrlLauncher::canLaunch(const QUrl& url) { return url.isValid() && !url.scheme().isEmpty(); }

bool DesktopUrlLauncher::launch(const QUrl& url) { return QDesktopServices::openUrl(url); }

QCoro::Task<bool> confirmExternalLaunch(QQuickItem* context, QUrl url) {
  // A URL without a host is shown whole.
  const QString target = url.host().isEmpty() ? url.toString() : url.host();
  QObject* dialog = createDialog(context, confirmDialogSource, {{QStringLiteral("target"), target}});
  if (!dialog) co_return false;
  QPointer<QObject> guard(dialog);
  auto asking = askDialog(dialog);
  const bool confirmed = co_await std::move(asking);
  if (guard) guard->deleteLater();
  co_return confirmed;
}

QCoro::Task<bool> launchUrlSafely(QQuickItem* context, QUrl url, std::shared_ptr<UrlLauncher> launcher) {
  if (!isAllowedUrlScheme(url, true)) co_return false;
  if (!launcher || !launcher->canLaunch(url)) co_return false;
  if (isExternalToBase(url)) {
    QPointer<QQuickItem> guard(context);
    auto asking = confirmExternalLaunch(context, url);
    const bool confirmed = co_await std::move(asking);
    // After a yes, the link still stays closed if the context is gone.
    if (!confirmed || !guard) co_return false;
  }
  co_return launcher->launch(url);
}

#pragma once

// Opening links only after the scheme and, for links that leave the organization's
// server, the user agree.

#include <QCoro/QCoroTask>
#include <QUrl>

#include <memory>

class QQuickItem;

// The platform's default handler for URLs.
class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  virtual bool canLaunch(const QUrl& url) = 0;
  virtual bool launch(const QUrl& url) = 0;
};

// QDesktopServices: any URL with a scheme can be handed over.
class DesktopUrlLauncher : public UrlLauncher {
 public:
  bool canLaunch(const QUrl& url) override;
  bool launch(const QUrl& url) override;
};

// Asks in a modal dialog over `context`'s window whether to open the link; false when
// cancelled, dismissed or when the context goes away.
QCoro::Task<bool> confirmExternalLaunch(QQuickItem* context, QUrl url);

// Opens an allowed link the launcher can handle; links external to the selected
// organization's server only after confirmExternalLaunch. Whether a link was opened.
QCoro::Task<bool> launchUrlSafely(QQuickItem* context, QUrl url, std::shared_ptr<UrlLauncher> launcher);

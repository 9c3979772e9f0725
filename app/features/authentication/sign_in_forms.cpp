#include "features/authentication/sign_in_forms.h"

#include "core/utils/utils.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#ifndef TAVREL_PUBLIC_SERVER_URL
#define TAVREL_PUBLIC_SERVER_URL "https://core.korvane.com"
#endif

namespace {

QString& publicLink() {
  static QString link = QStringLiteral(TAVREL_PUBLIC_SERVER_URL);
  return link;
}

}  // namespace

bool SignInForms::isValidLink(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return true;
  const QUrl url(trimmed, QUrl::StrictMode);
  return url.isValid() && !url.authority().isEmpty() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

int SignInForms::emailProblem(const QString& text) {
  // Surrounding blanks are dropped before the sign-in, so they do not count here.
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return EmptyEmail;
  return validateEmail(trimmed) ? InvalidEmail : NoProblem;
}

QString SignInForms::clipboardText() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard ? clipboard->text().trimmed() : QString();
}

void SignInForms::clearClipboardText() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return;
  const QMimeData* data = clipboard->mimeData();
  if (data && data->hasText() && !data->hasImage() && !data->hasUrls()) clipboard->setText(QString());
}

QString SignInForms::publicServerLink() { return publicLink(); }

void SignInForms::setPublicServerLink(const QString& link) { publicLink() = link; }

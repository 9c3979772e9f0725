/*
 * Holds the link and e-mail rules of the sign-in forms, their clipboard access and the check
 * whether a link leads to a chat server. Problems are returned as text keys or enum values, not as
 * finished messages. A server check runs as a coroutine under a generation number; a newer check
 * or cancelCheck() raises the number, and the older answer is dropped.
 */
#include "features/authentication/sign_in_forms.h"

#include "core/async/spawn.h"
#include "core/network/http_exception.h"
#include "core/utils/utils.h"
#include "data/organizations/datasources/organizations_data_source.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#ifndef TAVREL_PUBLIC_SERVER_URL
// Applies only when the build defines no link itself.
#define TAVREL_PUBLIC_SERVER_URL "https://core.korvane.com"
#endif

namespace {

// Returns a reference to one process-wide string, which lets setPublicServerLink overwrite it.
QString& publicLink() {
  static QString link = QStringLiteral(TAVREL_PUBLIC_SERVER_URL);
  return link;
}

}  // namespace

// Blank text passes too, so a caller that requires a link has to test for that itself.
bool SignInForms::isValidLink(const QString& text) { return linkProblem(text).isEmpty(); }

QString SignInForms::linkProblem(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return {};
  if (!trimmed.contains(QLatin1String("://"))) {
    // "chat.example.com" or "chat.example.com:8443/": a host the scheme is missing from.
    const QUrl guess(QStringLiteral("https://") + trimmed, QUrl::StrictMode);
    // "chat.example.com" yields "linkAddHttps", while "my server" contains a blank and yields
    // "linkNotValid".
    const bool host = guess.isValid() && !guess.host().isEmpty() && !trimmed.contains(QLatin1Char(' '));
    return host ? QStringLiteral("linkAddHttps") : QStringLiteral("linkNotValid");
  }
  const QUrl url(trimmed, QUrl::StrictMode);
  if (!url.isValid()) return QStringLiteral("linkNotValid");
  if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) return QStringLiteral("linkNotHttps");
  if (url.host().isEmpty()) return QStringLiteral("linkNoHost");
  return {};
}

void SignInForms::checkServer(const QString& link) {
  // If check 1 is still waiting when check 2 starts, check 1 later finds 2 here and ends without a
  // signal.
  const quint64 generation = ++checkGeneration_;
  if (!checking_) {
    checking_ = true;
    Q_EMIT checkingChanged();
  }
  // The lambda captures nothing on purpose: captures would die with the closure at the first
  // suspension, while parameters live on in the coroutine.
  auto run = [](QPointer<SignInForms> self, quint64 generation, QString link) -> QCoro::Task<> {
    QString problem;
    try {
      OrganizationsDataSource source;
      auto reading = source.getOrganizationSettings(link);
      co_await std::move(reading);
    } catch (const HttpException& e) {
      // No answer at all (refused, timed out, a certificate not trusted) versus an answer of another kind.
      problem = e.hasResponse() ? QStringLiteral("linkNotChatServer") : QStringLiteral("linkUnreachable");
    } catch (...) {
      problem = QStringLiteral("linkNotChatServer");
    }
    // The form may have been destroyed during the wait, so the pointer is tested before anything
    // is read through it.
    if (!self || self->checkGeneration_ != generation) co_return;
    // Cleared before serverChecked, so a handler of that signal sees the check as finished.
    self->checking_ = false;
    Q_EMIT self->checkingChanged();
    Q_EMIT self->serverChecked(link, problem);
  };
  QString base = link.trimmed();
  if (base.endsWith(QLatin1Char('/'))) base.chop(1);
  spawn(run(this, generation, base), "SignInForms::checkServer");
}

void SignInForms::cancelCheck() {
  // Raised even when no check is running, which is harmless as only a difference counts.
  ++checkGeneration_;
  if (!checking_) return;
  checking_ = false;
  Q_EMIT checkingChanged();
}

void SignInForms::copyText(const QString& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

int SignInForms::emailProblem(const QString& text) {
  // Surrounding blanks are dropped before the sign-in, so they do not count here.
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return EmptyEmail;
  // A result that tests true means the address was rejected.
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
  // Copied files or images may offer text as well, so text alone is not reason enough to empty the
  // clipboard.
  if (data && data->hasText() && !data->hasImage() && !data->hasUrls()) clipboard->setText(QString());
}

QString SignInForms::publicServerLink() { return publicLink(); }

// The QML property is CONSTANT and sends no change signal, so set the link before a form reads it.
void SignInForms::setPublicServerLink(const QString& link) { publicLink() = link; }

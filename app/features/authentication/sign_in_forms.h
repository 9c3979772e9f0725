#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What the sign-in and link forms ask of C++: the field rules, the clipboard,
// and the public server's link (a build setting).
class SignInForms : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString publicServerLink READ publicServerLink CONSTANT)
  Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)

 public:
  enum EmailProblem { NoProblem = 0, EmptyEmail = 1, InvalidEmail = 2 };
  Q_ENUM(EmailProblem)

  explicit SignInForms(QObject* parent = nullptr) : QObject(parent) {}

  // The organization link rule: trimmed, empty is fine (no message); otherwise an
  // https URI with an authority.
  Q_INVOKABLE static bool isValidLink(const QString& text);
  // Why a link fails that rule, as the key of its text under "auth": empty when
  // it passes; "linkAddHttps" for a bare host, "linkNotHttps", "linkNoHost",
  // else "linkNotValid".
  Q_INVOKABLE static QString linkProblem(const QString& text);
  // Asks the link's server for its settings; `serverChecked` gives the trimmed
  // link and an empty problem for a chat server, else "linkUnreachable" or
  // "linkNotChatServer". A newer check replaces a running one; a server that
  // gives no full answer within the settings read's deadline is "linkUnreachable".
  Q_INVOKABLE void checkServer(const QString& link);
  // Drops the running check (the link was edited): its late answer is ignored.
  Q_INVOKABLE void cancelCheck();
  bool checking() const { return checking_; }
  Q_INVOKABLE static void copyText(const QString& text);
  Q_INVOKABLE static int emailProblem(const QString& text);
  // The clipboard's plain text without surrounding blanks.
  Q_INVOKABLE static QString clipboardText();
  // Empties the clipboard when it holds text; images and files stay.
  Q_INVOKABLE static void clearClipboardText();

  static QString publicServerLink();
  // Replaces the built-in link (tests).
  static void setPublicServerLink(const QString& link);

 Q_SIGNALS:
  void serverChecked(const QString& link, const QString& problem);
  void checkingChanged();

 private:
  quint64 checkGeneration_ = 0;
  bool checking_ = false;
};

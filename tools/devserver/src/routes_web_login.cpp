// The web sign-in: an external method whose page asks e-mail and password and
// then shows a code (hexadecimal nonce, ciphertext and tag of a single-use
// login token, sealed with AES-256-GCM under the client's one-time key); the
// login token opens a browser session at "/accounts/login/subdomain/{token}".
// Also the pages "/" and "/accounts/login/" with their CSRF form field; "/"
// sends a client without a session to "/login/", as the real server does.

#include "router.h"
#include "state.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace {

const char* const kLoginPath = "/accounts/login/social/dev";

// Each byte becomes two digits, so randomHex(16) returns 32 characters. RAND_bytes reports success
// with 1; otherwise the whole buffer, which starts uninitialized, is filled from Qt's system
// generator.
QString randomHex(int bytes) {
  QByteArray data(bytes, Qt::Uninitialized);
  if (RAND_bytes(reinterpret_cast<unsigned char*>(data.data()), bytes) != 1) {
    for (char& c : data) c = char(QRandomGenerator::system()->bounded(256));
  }
  return QString::fromLatin1(data.toHex());
}

// The 32-byte key from its 64 hexadecimal digits; empty when malformed.
QByteArray keyFromOtp(const QString& otp) {
  static const QRegularExpression hex64(QStringLiteral("^[0-9a-fA-F]{64}$"));
  // The pattern has to run first because fromHex skips characters that are not hexadecimal digits
  // instead of failing. With 63 digits or a stray letter, the empty result tells callers to refuse
  // the request.
  if (!hex64.match(otp).hasMatch()) return {};
  return QByteArray::fromHex(otp.toLatin1());
}

// Joins nonce, ciphertext and tag, which a reader splits by length: 12 bytes from the front, 16
// from the end. The 48-character token from issueCode gives 12 + 48 + 16 = 76 bytes, or 152
// digits. The key must hold 32 bytes, as OpenSSL gets only a pointer to it and no length.
QString seal(const QByteArray& plain, const QByteArray& key) {
  QByteArray nonce(12, Qt::Uninitialized);
  RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), int(nonce.size()));
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  // GCM adds no padding, so the ciphertext ends up as long as the plaintext; the 16 spare bytes
  // are cut off by the resize below.
  QByteArray cipher(plain.size() + 16, Qt::Uninitialized);
  QByteArray tag(16, Qt::Uninitialized);
  int written = 0;
  int finalWritten = 0;
  // The order matters: the cipher is chosen first, then the nonce length, and only then are key
  // and nonce loaded. The tag can be read only after EVP_EncryptFinal_ex. The chain stops at the
  // first call that fails.
  const bool ok =
      EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
      EVP_EncryptInit_ex(context.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                         reinterpret_cast<const unsigned char*>(nonce.constData())) == 1 &&
      EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(cipher.data()), &written,
                        reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size())) == 1 &&
      EVP_EncryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(cipher.data()) + written, &finalWritten) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, 16, tag.data()) == 1;
  if (!ok) throw std::runtime_error("AES-GCM failed");
  cipher.resize(written + finalWritten);
  return QString::fromLatin1((nonce + cipher + tag).toHex());
}

// A new single-use login token for the user, sealed under the one-time key.
QString issueCode(World& world, qint64 userId, const QByteArray& key) {
  // subdomainLogin later finds the user under this 48-digit token. Hexadecimal digits contain no
  // slash, so it fits the single path segment of that route.
  const QString token = randomHex(24);
  world.loginTokens[token] = userId;
  return seal(token.toUtf8(), key);
}

// Escapes the title but inserts the body as it is, so callers must escape text they put into the
// body. Both values go in with one arg() call, which keeps a "%2" inside the title from being
// taken as a placeholder.
QByteArray page(const QString& title, const QString& body) {
  return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                        "<body><h1>%1</h1>%2</body></html>")
      .arg(title.toHtmlEscaped(), body)
      .toUtf8();
}

QString csrfField() {
  return QStringLiteral("<input type=\"hidden\" name=\"csrfmiddlewaretoken\" value=\"%1\">").arg(randomHex(16));
}

// Carries next and the one-time key in hidden fields, so the POST gets them back without anything
// stored on the server between the two requests. An empty error leaves out the message paragraph.
QString loginForm(const QString& next, const QString& otp, const QString& error) {
  QString html;
  if (!error.isEmpty()) html += QStringLiteral("<p class=\"error\">%1</p>").arg(error.toHtmlEscaped());
  html += QStringLiteral(
              "<form method=\"post\" action=\"%1\">"
              "<input type=\"hidden\" name=\"next\" value=\"%2\">"
              "<input type=\"hidden\" name=\"desktop_flow_otp\" value=\"%3\">"
              "<label>Email <input type=\"email\" name=\"email\"></label>"
              "<label>Password <input type=\"password\" name=\"password\"></label>"
              "<button type=\"submit\">Log in</button></form>")
              .arg(QString::fromLatin1(kLoginPath), next.toHtmlEscaped(), otp.toHtmlEscaped());
  return html;
}

QByteArray badOtpPage() { return page(QStringLiteral("Sign-in failed"), QStringLiteral("<p>Invalid desktop_flow_otp.</p>")); }

void externalLoginPage(Call& call) {
  const QString otp = call.params.optStr(QStringLiteral("desktop_flow_otp")).value_or(QString());
  // A malformed key is refused before the form appears, since no code could be sealed for it after
  // the password is entered.
  if (keyFromOtp(otp).isEmpty()) {
    call.raw(400, badOtpPage(), "text/html; charset=utf-8");
    return;
  }
  const QString next = call.params.optStr(QStringLiteral("next")).value_or(QStringLiteral("/"));
  call.raw(200, page(QStringLiteral("Log in"), loginForm(next, otp, {})), "text/html; charset=utf-8");
}

void externalLoginSubmit(Call& call) {
  const QString otp = call.params.optStr(QStringLiteral("desktop_flow_otp")).value_or(QString());
  const QByteArray key = keyFromOtp(otp);
  if (key.isEmpty()) {
    call.raw(400, badOtpPage(), "text/html; charset=utf-8");
    return;
  }
  const QString next = call.params.optStr(QStringLiteral("next")).value_or(QStringLiteral("/"));
  const QString email = call.params.optStr(QStringLiteral("email")).value_or(QString());
  const QString password = call.params.optStr(QStringLiteral("password")).value_or(QString());
  World& world = call.state.world;
  const User* user = world.userByEmail(email);
  // An unknown address, an inactive user and a wrong password all get the same text and status
  // 200. The form is redrawn with the same otp, so another try still seals for the same client
  // key.
  if (!user || !user->isActive || user->password != password) {
    call.raw(200,
             page(QStringLiteral("Log in"),
                  loginForm(next, otp, QStringLiteral("Your username or password is incorrect"))),
             "text/html; charset=utf-8");
    return;
  }
  const QString code = issueCode(world, user->id, key);
  call.raw(200,
           page(QStringLiteral("Finish signing in"),
                QStringLiteral("<p>Copy this code into the app:</p><pre id=\"code\">%1</pre>").arg(code)),
           "text/html; charset=utf-8");
}

void subdomainLogin(Call& call) {
  World& world = call.state.world;
  // matches[0] is the whole path; matches[1] is the token captured by the route's pattern.
  const QString token = QString::fromStdString(call.req.matches[1].str());
  const auto it = world.loginTokens.find(token);
  if (it == world.loginTokens.end()) {
    call.raw(400, page(QStringLiteral("Sign-in failed"), QStringLiteral("<p>Invalid or expired login session.</p>")),
             "text/html; charset=utf-8");
    return;
  }
  // Copied out before erase() invalidates the iterator.
  const qint64 userId = it->second;
  world.loginTokens.erase(it);  // single use
  const QString sessionId = randomHex(20);
  const QString csrf = randomHex(16);
  world.webSessions[sessionId] = WebSession{userId, csrf};
  call.res.status = 302;
  call.res.set_header("Location", "/");
  // Browsers accept a __Host- cookie only with Secure, Path=/ and no Domain, so these attributes
  // must stay. Each cookie needs its own Set-Cookie header.
  call.res.set_header("Set-Cookie", ("__Host-csrftoken=" + csrf + "; Path=/; Secure; SameSite=Lax").toStdString());
  call.res.set_header("Set-Cookie",
                      ("__Host-sessionid=" + sessionId + "; Path=/; Secure; HttpOnly; SameSite=Lax").toStdString());
  call.res.set_content("", "text/html; charset=utf-8");
}

// Whether the request carries the cookie of a live browser session.
bool hasWebSession(const Call& call) {
  const QString header = QString::fromStdString(call.req.get_header_value("Cookie"));
  // A header such as "a=1; __Host-sessionid=X" splits into pieces with leading blanks, hence
  // trimmed(). An unknown session id does not end the loop, as a later piece may still match.
  for (const QString& part : header.split(QLatin1Char(';'))) {
    const QString piece = part.trimmed();
    // sizeof counts the terminating zero, so 18 - 1 = 17 characters of prefix are cut off.
    if (piece.startsWith(QStringLiteral("__Host-sessionid=")) &&
        call.state.world.webSessions.count(piece.mid(int(sizeof("__Host-sessionid=")) - 1)) > 0) {
      return true;
    }
  }
  return false;
}

void homePage(Call& call) {
  if (!hasWebSession(call)) {
    call.res.status = 302;
    call.res.set_header("Location", "/login/");
    call.res.set_content("", "text/html; charset=utf-8");
    return;
  }
  call.raw(200,
           page(call.state.world.realm.name,
                QStringLiteral("<form method=\"post\" action=\"/accounts/logout/\">%1</form>").arg(csrfField())),
           "text/html; charset=utf-8");
}

void passwordLoginPage(Call& call) {
  call.raw(200,
           page(QStringLiteral("Log in to %1").arg(call.state.world.realm.name),
                QStringLiteral("<form method=\"post\" action=\"/accounts/login/\">%1"
                               "<input type=\"text\" name=\"username\"><input type=\"password\" name=\"password\">"
                               "</form>")
                    .arg(csrfField())),
           "text/html; charset=utf-8");
}

// Control: the code the sign-in page would show, for {email, otp}.
void controlLoginCode(Call& call) {
  // Looks the user up by e-mail alone, without the password and isActive checks of
  // externalLoginSubmit. The token is created only after both the user and the otp were accepted,
  // so a refused call leaves loginTokens unchanged.
  World& world = call.state.world;
  const User* user = world.userByEmail(call.params.str(QStringLiteral("email")));
  if (!user) throw ApiError::badRequest(QStringLiteral("Unknown user"));
  const QByteArray key = keyFromOtp(call.params.str(QStringLiteral("otp")));
  if (key.isEmpty()) throw ApiError::badRequest(QStringLiteral("otp is not 64 hexadecimal digits"));
  call.success(QJsonObject{{QStringLiteral("code"), issueCode(world, user->id, key)}});
}

}  // namespace

// The capture group in the subdomain pattern is what subdomainLogin reads. passwordLoginPage
// answers under two paths; "/login/" is the one homePage redirects to.
void registerWebLoginRoutes(Router& router) {
  router.plain(Method::Get, kLoginPath, externalLoginPage);
  router.plain(Method::Post, kLoginPath, externalLoginSubmit);
  router.plain(Method::Get, "/accounts/login/subdomain/([^/]+)", subdomainLogin);
  router.plain(Method::Get, "/accounts/login/", passwordLoginPage);
  router.plain(Method::Get, "/login/", passwordLoginPage);
  router.plain(Method::Get, "/", homePage);
  router.control(Method::Post, "/login_code", controlLoginCode);
}

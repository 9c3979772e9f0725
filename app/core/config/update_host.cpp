/*
 * Keeps the update host's base URL in one process-wide string, builds the index addresses from it,
 * and checks URLs and signatures against the configured host and a given key. The string is read
 * anew on each call, so setBaseUrl affects all later results, including those of the two require
 * checks.
 */
#include "core/config/update_host.h"

#include <stdexcept>

#include <QHostAddress>

#include <openssl/evp.h>

#include "app_version.h"

namespace {
QString& configured() {
  static QString url = QStringLiteral(TAVREL_UPDATE_HOST);
  return url;
}
}  // namespace

QString UpdateHost::baseUrl() { return configured(); }

void UpdateHost::setBaseUrl(const QString& url) { configured() = url; }

// The path brings its own leading slash, so the base URL should end without one.
QUrl UpdateHost::indexUrl() { return QUrl(baseUrl() + QStringLiteral("/korvane_tavrel/tavrel-index.json")); }

QUrl UpdateHost::indexSignatureUrl() { return QUrl(baseUrl() + QStringLiteral("/korvane_tavrel/tavrel-index.json.sig")); }

QByteArray UpdateHost::publicKey() { return QByteArrayLiteral(TAVREL_UPDATE_PUBLIC_KEY); }

bool UpdateHost::verifySignature(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey) {
  // Trimming allows a trailing newline, as in a key or signature read from a file. The abort
  // option rejects stray characters, which Qt would otherwise skip.
  const auto key = QByteArray::fromBase64Encoding(publicKey.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
  const auto sig = QByteArray::fromBase64Encoding(signature.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
  // Raw Ed25519 keys have 32 bytes and signatures 64. The calls below pass these lengths as
  // constants, so a shorter buffer would be read past its end.
  if (!key || !sig || key.decoded.size() != 32 || sig.decoded.size() != 64) return false;
  EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                               reinterpret_cast<const unsigned char*>(key.decoded.constData()), 32);
  if (!pkey) return false;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  // Ed25519 hashes internally, hence the null digest and the one-shot verify. Only 1 means a
  // match; errors may be negative, so a plain truth test would accept them.
  const bool valid = context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, pkey) == 1 &&
                     EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(sig.decoded.constData()), 64,
                                      reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) == 1;
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(pkey);
  return valid;
}

QUrl UpdateHost::indexShaUrl() { return QUrl(baseUrl() + QStringLiteral("/korvane_tavrel/tavrel-index.json.sha256")); }

bool UpdateHost::isOnUpdateHost(const QUrl& url) {
  const QUrl host(baseUrl());
  // port(443) makes a URL without a port equal to one that names 443. The path is not compared.
  return url.isValid() && url.scheme() == QLatin1String("https") && host.scheme() == QLatin1String("https") &&
         url.host().compare(host.host(), Qt::CaseInsensitive) == 0 && url.port(443) == host.port(443) &&
         url.userInfo().isEmpty();
}

void UpdateHost::requireHttps() {
  // A base URL with the right scheme but no host is refused too.
  if (QUrl(baseUrl()).scheme() != QLatin1String("https") || QUrl(baseUrl()).host().isEmpty()) {
    throw std::runtime_error("The update host must use https.");
  }
}

void UpdateHost::requireReachableHost() {
  if (qEnvironmentVariable("TAVREL_LOOPBACK_ONLY") != u"1") return;
  const QString host = QUrl(baseUrl()).host();
  // A host name leaves the address null, as QHostAddress parses only numeric forms and looks
  // nothing up.
  const QHostAddress address(host);
  if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 || (!address.isNull() && address.isLoopback())) {
    return;
  }
  throw std::runtime_error("The update host is not on this machine, and this run stays on it.");
}

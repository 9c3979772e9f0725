#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Where releases are published: an https origin fixed at build time
// (TAVREL_UPDATE_HOST). Tests may point it elsewhere; only https is ever accepted.
class UpdateHost {
 public:
  static QString baseUrl();
  static void setBaseUrl(const QString& url);

  // The index and its digest under "/korvane_tavrel/".
  static QUrl indexUrl();
  static QUrl indexShaUrl();
  // The index's Ed25519 signature, base64, beside it (".sig").
  static QUrl indexSignatureUrl();
  // The base64 Ed25519 public key that signs the index (TAVREL_UPDATE_PUBLIC_KEY).
  static QByteArray publicKey();
  // True when `signature` (base64) is `publicKey`'s Ed25519 signature of exactly `data`.
  static bool verifySignature(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey);
  // True when the URL is https with the update host's host and port.
  static bool isOnUpdateHost(const QUrl& url);
  // Throws std::runtime_error unless the base URL is https.
  static void requireHttps();
  // Throws std::runtime_error, before any lookup, when the run is held to this machine
  // (TAVREL_LOOPBACK_ONLY=1, as tests run the program) and the host is elsewhere.
  static void requireReachableHost();
};

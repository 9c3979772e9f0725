/*
 * Turns a pasted code into the login token: check the text, split the bytes, decrypt, verify the
 * tag, decode UTF-8. Different exception types separate a malformed code, a tag that does not
 * match the key, and a wrong key size or failed set-up.
 */
#include "features/authentication/login_code.h"

#include <QStringDecoder>

#include <openssl/evp.h>

#include <memory>

QString decryptLoginCode(const QString& code, const QByteArray& key) {
  const QString text = code.trimmed();
  if (text.size() % 2 != 0) throw LoginCodeFormatException("Invalid input length, must be even.");
  for (const QChar c : text) {
    // QByteArray::fromHex skips characters that are not hexadecimal, so without this test a
    // mistyped code would silently become other bytes.
    const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                     (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    if (!hex) {
      // Pads to four digits: the letter g is reported as U+0067.
      throw LoginCodeFormatException(QStringLiteral("Invalid hexadecimal code unit U+%1.")
                                         .arg(c.unicode(), 4, 16, QLatin1Char('0'))
                                         .toStdString());
    }
  }
  const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
  // 28 is the 12-byte nonce plus the 16-byte tag. A code of 66 digits gives 33 bytes, which leaves
  // 5 bytes of ciphertext; exactly 28 bytes leave none.
  if (bytes.size() < 28) throw LoginCodeFormatException("Token too short for AES-GCM (need IV(12)+TAG(16)).");
  if (key.size() != 32) throw std::invalid_argument("the sign-in key must be 32 bytes");

  const QByteArray nonce = bytes.left(12);
  const QByteArray tag = bytes.right(16);
  const QByteArray ciphertext = bytes.mid(12, bytes.size() - 28);
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  QByteArray plain(ciphertext.size() + 16, Qt::Uninitialized);
  int written = 0;
  int finalWritten = 0;
  const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.constData());
  const auto* nonceBytes = reinterpret_cast<const unsigned char*>(nonce.constData());
  // The order matters: cipher first, then the nonce length, and only then the key and nonce.
  bool ok = context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
            EVP_DecryptInit_ex(context.get(), nullptr, nullptr, keyBytes, nonceBytes) == 1;
  // With no ciphertext, written stays 0 and the tag alone is checked.
  if (ok && !ciphertext.isEmpty()) {
    ok = EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &written,
                           reinterpret_cast<const unsigned char*>(ciphertext.constData()), int(ciphertext.size())) == 1;
  }
  if (!ok) throw std::runtime_error("the cipher could not be set up");
  QByteArray tagCopy = tag;
  // The tag has to be set before the final call, which compares it. Until that call succeeds the
  // decrypted bytes are unverified and must not be used.
  if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, 16, tagCopy.data()) != 1 ||
      EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + written, &finalWritten) != 1) {
    throw LoginCodeAuthenticationException();
  }
  plain.resize(written + finalWritten);

  // Stateless makes a sequence cut off at the end an error. Decoding happens on conversion to
  // QString, so hasError() has to come after it.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString token = decoder.decode(plain);
  if (decoder.hasError()) throw LoginCodeFormatException("The login code is not UTF-8 text.");
  return token;
}

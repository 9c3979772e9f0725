// The decoder of a pasted sign-in code (hexadecimal nonce, ciphertext and tag).

#include "features/authentication/login_code.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const QByteArray key(32, '\x5a');
  try {
    (void)decryptLoginCode(fuzzText(data, size), key);
  } catch (const LoginCodeFormatException&) {
  } catch (const LoginCodeAuthenticationException&) {
  }
  return 0;
}

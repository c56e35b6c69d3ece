// OpenSSL's comparison, which the compiler cannot turn back into an early exit.
#include "base/token_compare.h"

#include <openssl/crypto.h>

namespace korvane {

bool tokens_equal(std::string_view presented, std::string_view expected) {
  if (presented.size() != expected.size()) return false;
  return CRYPTO_memcmp(presented.data(), expected.data(), expected.size()) == 0;
}

}  // namespace korvane

// Test signing in minisign's formats.
#include "release_signer.h"

#include <sodium.h>

#include <cstdlib>

#include "base/base64.h"
#include "base/random_bytes.h"
#include "platform/updater/minisign.h"

namespace korvane::updater::testing {
namespace {

// Makes fresh signing keys and writes public keys and signatures in minisign's text layout. Keys
// come from make_signing_key, which also initialises libsodium for the signing that follows.
// signature_file signs the data or its digest, then signs that signature together with the trusted
// comment. bytes_of turns the fixed arrays into strings, so the binary parts can be joined before
// base64.
std::string bytes_of(const auto& array) {
  return std::string(reinterpret_cast<const char*>(array.data()), array.size());
}

}  // namespace

SigningKey make_signing_key() {
  // sodium_init returns 1 when it was already initialised, so only a negative value is a failure.
  if (sodium_init() < 0) std::abort();
  SigningKey key;
  crypto_sign_keypair(key.public_key.data(), key.secret_key.data());
  fill_random_bytes(key.key_id.data(), key.key_id.size());
  return key;
}

std::string public_key_file(const SigningKey& key) {
  return "untrusted comment: minisign public key " + key_id_text(key.key_id) + "\n" +
         base64_encode("Ed" + bytes_of(key.key_id) + bytes_of(key.public_key)) + "\n";
}

// The whole two-line file is encoded once more, so the key itself ends up in base64 twice.
std::string public_key_setting(const SigningKey& key) { return base64_encode(public_key_file(key)); }

std::string signature_file(const SigningKey& key, std::string_view data, const SignatureParts& parts) {
  std::array<unsigned char, 64> signature{};
  if (parts.prehashed) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(), key.secret_key.data());
  } else {
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         key.secret_key.data());
  }
  // A claimed id changes only the id written out; the signing key stays the same, which yields a
  // valid signature under another key's id.
  const auto& id = parts.claimed_key_id ? *parts.claimed_key_id : key.key_id;
  // The second signature covers the first one's 64 bytes followed by the comment, so altering
  // either breaks it.
  const std::string signed_comment = bytes_of(signature) + parts.trusted_comment;
  std::array<unsigned char, 64> global{};
  crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(signed_comment.data()),
                       signed_comment.size(), key.secret_key.data());
  // "ED" marks a signature over the digest, "Ed" one over the data itself.
  return "untrusted comment: signature from minisign secret key\n" +
         base64_encode(std::string(parts.prehashed ? "ED" : "Ed") + bytes_of(id) + bytes_of(signature)) + "\n" +
         "trusted comment: " + parts.trusted_comment + "\n" + base64_encode(bytes_of(global)) + "\n";
}

}  // namespace korvane::updater::testing

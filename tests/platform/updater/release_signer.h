// Minisign key pairs and signatures made with libsodium, written in minisign's
// public file formats, so the tests sign their own releases.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvane::updater::testing {

struct SigningKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
  std::array<std::uint8_t, 64> secret_key{};
};

// A fresh Ed25519 key pair with a random key id.
SigningKey make_signing_key();

// The public-key file ("untrusted comment: ..." and the key line), and that
// file in base64 as the build setting holds it.
std::string public_key_file(const SigningKey& key);
std::string public_key_setting(const SigningKey& key);

struct SignatureParts {
  bool prehashed = true;  // "ED" (BLAKE2b-512 of the file) or the plain "Ed"
  std::string trusted_comment = "timestamp:1765000000\tfile:korvane\thashed";
  // The key id written into the signature; the signer's own when unset.
  const std::array<std::uint8_t, 8>* claimed_key_id = nullptr;
};

// The four lines of a .minisig over `data`.
std::string signature_file(const SigningKey& key, std::string_view data, const SignatureParts& parts = {});

}  // namespace korvane::updater::testing

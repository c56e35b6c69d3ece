// minisign signatures (Ed25519, plain or over a BLAKE2b-512 prehash) checked
// with libsodium: the key id, the file's signature and the signature of the
// trusted comment. Only a VerifiedFile may be installed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::updater {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// A public-key file: an "untrusted comment:" line and the key line, base64 of
// "Ed", the key id and the key.
Result<MinisignPublicKey> parse_public_key_file(std::string_view text);

// The build setting: the public-key file encoded in base64 as one line.
Result<MinisignPublicKey> parse_public_key_setting(std::string_view base64_file);

// The key id as minisign prints it: 16 upper-case hex digits, the id read as a
// little-endian number.
std::string key_id_text(const std::array<std::uint8_t, 8>& key_id);

// A file whose signature verified against the key; nothing else can make one.
class VerifiedFile {
 public:
  const std::string& bytes() const { return bytes_; }
  const std::string& trusted_comment() const { return trusted_comment_; }

 private:
  VerifiedFile(std::string bytes, std::string trusted_comment)
      : bytes_(std::move(bytes)), trusted_comment_(std::move(trusted_comment)) {}
  friend Result<VerifiedFile> verify_signed_file(std::string bytes, std::string_view signature_file,
                                                 const MinisignPublicKey& key);
  std::string bytes_;
  std::string trusted_comment_;
};

// Checks a signature file (the four lines of a .minisig, as text) over `bytes`:
// algorithm "Ed" or "ED", the signer's key id equal to the key's, the signature
// of the file and the global signature over the signature and trusted comment.
Result<VerifiedFile> verify_signed_file(std::string bytes, std::string_view signature_file,
                                        const MinisignPublicKey& key);

}  // namespace korvane::updater

// minisign parsing and verification on libsodium.
#include "platform/updater/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "base/base64.h"

namespace korvane::updater {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// Ends with a space, unlike the prefix above, because its length is used to cut out the comment
// text that the global signature covers.
constexpr std::string_view kTrusted = "trusted comment: ";
constexpr std::size_t kSignatureSize = crypto_sign_BYTES;  // 64

// Splits at line feeds and drops one carriage return per line, so files with Windows line ends
// parse alike. The views point into text, which must outlive them. A final line feed adds no empty
// line, but an empty line in the middle is kept: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// sodium_init returns 0 the first time, 1 if already done and -1 on failure. The static keeps the
// first outcome for the whole process, so a failure is not retried.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The signature pointer must have kSignatureSize readable bytes behind it, since no length is
// passed; callers check the decoded size first.
bool verifies(const std::uint8_t* signature, const unsigned char* message, std::size_t size,
              const MinisignPublicKey& key) {
  return crypto_sign_verify_detached(signature, message, size, key.key.data()) == 0;
}

}  // namespace

std::string key_id_text(const std::array<std::uint8_t, 8>& key_id) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Goes from the last byte to the first: an id stored as 01 02 03 04 05 06 07 08 becomes
  // "0807060504030201".
  for (auto at = key_id.rbegin(); at != key_id.rend(); ++at) {
    text += kDigits[*at >> 4];
    text += kDigits[*at & 0xF];
  }
  return text;
}

Result<MinisignPublicKey> parse_public_key_file(std::string_view text) {
  std::string_view key_line;
  // The first line that is neither empty nor an untrusted comment is taken as the key; whatever
  // follows it is ignored.
  for (auto line : lines_of(text)) {
    if (line.empty() || line.starts_with(kUntrusted)) continue;
    key_line = line;
    break;
  }
  auto decoded = decode_base64_strict(key_line);
  // The 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key, hence the offsets 2
  // and 10 below. The size test must come before the bytes are read.
  if (!decoded || decoded->size() != 42 || decoded->substr(0, 2) != "Ed")
    return fail("The updater's public key is not a minisign public key");
  MinisignPublicKey key;
  std::copy_n(decoded->begin() + 2, 8, key.key_id.begin());
  std::copy_n(decoded->begin() + 10, 32, key.key.begin());
  return key;
}

Result<MinisignPublicKey> parse_public_key_setting(std::string_view base64_file) {
  auto text = decode_base64_strict(base64_file);
  if (!text) return fail("The updater's public key is not valid base64");
  // The decoded text is local, which is fine because the parser copies the id and key into arrays
  // and returns no views.
  return parse_public_key_file(*text);
}

Result<VerifiedFile> verify_signed_file(std::string bytes, std::string_view signature_file,
                                        const MinisignPublicKey& key) {
  if (!sodium_ready()) return fail("Failed to verify the update: the signature library did not start");
  const auto lines = lines_of(signature_file);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return fail("The update's signature is not a minisign signature");
  auto signature = decode_base64_strict(lines[1]);
  auto global = decode_base64_strict(lines[3]);
  // The file signature decodes to 74 bytes: algorithm, key id, then the 64 signature bytes. The
  // global one is 64 bare bytes.
  if (!signature || signature->size() != 2 + 8 + kSignatureSize || !global || global->size() != kSignatureSize)
    return fail("The update's signature is not a minisign signature");

  const std::string algorithm = signature->substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED")
    return fail("The update's signature uses an unknown algorithm: " + algorithm);
  std::array<std::uint8_t, 8> signer{};
  std::copy_n(signature->begin() + 2, 8, signer.begin());
  // Matching ids prove nothing by themselves; this check gives a clearer message than a failed
  // verification would.
  if (signer != key.key_id)
    return fail("The update was signed with another key (key id " + key_id_text(signer) + ", expected " +
                key_id_text(key.key_id) + ")");

  const auto* file_signature = reinterpret_cast<const std::uint8_t*>(signature->data() + 10);
  bool file_ok;
  if (algorithm == "ED") {
    // The prehashed form signs the file's BLAKE2b-512 digest.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    // The full 64-byte output length is part of what BLAKE2b computes, so a shorter digest would
    // be a different value, not a prefix. The null key makes it a plain hash.
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       nullptr, 0);
    file_ok = verifies(file_signature, digest.data(), digest.size(), key);
  } else {
    file_ok = verifies(file_signature, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), key);
  }
  if (!file_ok) return fail("The update's signature does not match the downloaded file");

  const std::string trusted(lines[2].substr(kTrusted.size()));
  // Rebuilds the message of the global signature: the 64 signature bytes without algorithm and key
  // id, directly followed by the comment text without its prefix. This ties the comment to this
  // one file signature.
  std::string signed_comment(signature->substr(10));
  signed_comment += trusted;
  if (!verifies(reinterpret_cast<const std::uint8_t*>(global->data()),
                reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(), key))
    return fail("The update's trusted comment does not match its signature");
  // The buffer that was verified is itself moved into the result, so the caller installs exactly
  // the bytes checked here.
  return VerifiedFile(std::move(bytes), trusted);
}

}  // namespace korvane::updater

// Reading the update manifest.
#include "platform/updater/update_manifest.h"

#include "base/base64.h"

namespace korvane::updater {
namespace {

// Turns the manifest text into an UpdateManifest and picks one platform's address and signature
// out of it. Updater::check calls parse_update_manifest, compares the version, and calls
// release_for only when that version is newer, so a faulty platform entry goes unreported until
// then. A value that is not a string counts as missing.
std::optional<std::string> optional_text(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

// Settled by the compile target, not the machine: an i386 build run on a 64-bit system still asks
// for "linux-i686".
std::string current_platform() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
  return "linux-unknown";
#endif
}

Result<UpdateManifest> parse_update_manifest(std::string_view text) {
  // With exceptions turned off, bad JSON comes back as a discarded value, which the next test
  // catches.
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return fail("The update manifest is not a JSON object");
  auto version = optional_text(parsed, "version");
  if (!version || version->empty()) return fail("The update manifest has no version");
  UpdateManifest manifest;
  manifest.version = *version;
  manifest.notes = optional_text(parsed, "notes");
  manifest.date = optional_text(parsed, "pub_date");
  // Moved last, because the lookups above still read from it.
  manifest.raw = std::move(parsed);
  return manifest;
}

Result<PlatformRelease> release_for(const UpdateManifest& manifest, const std::string& platform) {
  auto platforms = manifest.raw.find("platforms");
  // The order matters: operator[] on a const object needs the key to exist, so contains must come
  // first.
  if (platforms == manifest.raw.end() || !platforms->is_object() || !platforms->contains(platform) ||
      !(*platforms)[platform].is_object())
    return fail("The update " + manifest.version + " has no release for " + platform);
  const auto& entry = (*platforms)[platform];
  auto url = optional_text(entry, "url");
  auto signature = optional_text(entry, "signature");
  if (!url || url->empty()) return fail("The update " + manifest.version + " names no file for " + platform);
  if (!signature || signature->empty()) return fail("The update " + manifest.version + " has no signature");
  // Only the encoding is checked here; Updater::download verifies the file against the decoded
  // text.
  auto signature_file = decode_base64_strict(*signature);
  if (!signature_file) return fail("The update's signature is not valid base64");
  return PlatformRelease{*url, std::move(*signature_file)};
}

}  // namespace korvane::updater

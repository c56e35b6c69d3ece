// Reading the cached builder identity.
#include "git/identity/identity_file.h"

#include "base/read_text_file.h"
#include "base/rfc3339_instant.h"
#include "git/identity/builder_identity_codec.h"
#include "base/logging/log.h"
#include "platform/dirs.h"

namespace korvane::identity {

std::optional<std::filesystem::path> identity_file_path() {
  auto home = platform::home_dir();
  if (!home) return std::nullopt;
  return *home / ".korvane" / "identity.json";
}

std::optional<BuilderIdentity> read_identity_file(const std::filesystem::path& path, MalformedCache malformed) {
  // Symbolic links are followed, so identity.json may be a link to a file kept elsewhere. A failed
  // read returns without a warning; only text that was read and then refused is logged.
  auto text = read_text_file(path, {.links = FileLinks::followed});
  if (!text) return std::nullopt;
  // Shared by both refusals below, so the caller's choice of silence covers a codec error and a
  // bad time alike.
  auto warn = [&](const std::string& error) {
    if (malformed == MalformedCache::warn)
      logging::log_warn(kIdentityLogTarget, "identity.json malformed, will re-resolve", {{"error", error}});
  };
  auto identity = codec::from_text<BuilderIdentity>(*text);
  if (!identity) {
    warn(identity.error().text());
    return std::nullopt;
  }
  // The time is a timestamp in the file's own form; text that is none makes the file as
  // malformed as a missing member would.
  if (!parse_rfc3339(identity->resolved_at)) {
    warn("invalid resolved_at `" + identity->resolved_at + "`");
    return std::nullopt;
  }
  return std::move(*identity);
}

std::optional<BuilderIdentity> read_cached_identity() {
  auto path = identity_file_path();
  if (!path) return std::nullopt;
  // Uses the default MalformedCache::warn, so each call that meets a malformed file logs it again.
  return read_identity_file(*path);
}

records::OwnerBuilder owner_builder_of(const BuilderIdentity& identity) {
  // The email and resolved_at stay behind, so records that name an owner do not carry the
  // builder's address.
  return {
      .source = std::string(records::owner_source_text(identity.source)),
      .login = identity.login,
      .display_name = identity.display_name,
      .avatar_url = identity.avatar_url,
  };
}

}  // namespace korvane::identity

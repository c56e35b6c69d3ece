// Writing identity.json: folder, lock, text, atomic replacement.
#include "git/identity/identity_cache_write.h"

#include <chrono>

#include "base/atomic_file.h"
#include "base/rfc3339_instant.h"
#include "base/time_text.h"
#include "git/identity/builder_identity_codec.h"
#include "platform/dirs.h"
#include "store/state/keyed_file_lock.h"

namespace korvane::identity {
namespace {

// The parent folder of the cache, made private when this call creates it.
Result<void> ensure_cache_folder(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.parent_path();
  if (folder.empty()) return {};
  auto made = platform::ensure_private_user_folder(folder);
  if (!made) return fail("Failed to create " + folder.string() + ": " + made.error());
  return {};
}

Result<void> replace_cache_file(const std::filesystem::path& path, const std::string& text) {
  auto written = try_write_file_atomic(path, text, kPrivateFileMode);
  if (written) return {};
  const std::string cause = file_failure_cause(written.error());
  if (written.error().step == FileStep::rename) return fail("Failed to rename over " + path.string() + ": " + cause);
  return fail("Failed to write " + path.string() + ": " + cause);
}

}  // namespace

Result<std::string> identity_file_text(const BuilderIdentity& identity) {
  // Whatever offset or fraction a caller carried in, the file always says UTC.
  auto instant = parse_rfc3339(identity.resolved_at);
  if (!instant) return fail("Failed to serialise identity: invalid resolved_at `" + identity.resolved_at + "`");
  BuilderIdentity normalised = identity;
  normalised.resolved_at = rfc3339_z(std::chrono::time_point_cast<std::chrono::system_clock::duration>(*instant));
  return codec::to_pretty(normalised);
}

Result<void> write_identity_file(const std::filesystem::path& path, const BuilderIdentity& identity) {
  KORVANE_TRY(ensure_cache_folder(path));
  auto held = KORVANE_TRY(state::lock_guarded_path(path));
  const std::string text = KORVANE_TRY(identity_file_text(identity));
  return replace_cache_file(path, text);
}

Result<void> update_identity_file(const std::filesystem::path& path, const IdentityChange& change) {
  KORVANE_TRY(ensure_cache_folder(path));
  // The lock is re-entrant, so the write below takes it again on this thread.
  auto held = KORVANE_TRY(state::lock_guarded_path(path));
  auto next = change(read_identity_file(path, MalformedCache::silent));
  if (!next) return {};
  return write_identity_file(path, *next);
}

}  // namespace korvane::identity

// Check, download with verification, and install.
#include "platform/updater/updater.h"

#include <cerrno>
#include <system_error>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "platform/updater/release_archive.h"
#include "platform/updater/version_order.h"

namespace korvane::updater {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kExecutableMode = 0755;

bool is_permission_failure(int error_number) {
  return error_number == EACCES || error_number == EPERM || error_number == EROFS;
}

// An install replaces regular files only; the library may be missing, as in a
// folder that held the launcher alone.
Result<void> check_install_target(const fs::path& target, bool may_be_missing) {
  std::error_code error;
  const auto status = fs::symlink_status(target, error);
  if (may_be_missing && status.type() == fs::file_type::not_found) return {};
  if (error || !fs::is_regular_file(status))
    return fail("Cannot install the update: " + target.string() + " is not the installed program file");
  return {};
}

std::string install_failure(const FileFailure& failure, const fs::path& launcher) {
  if ((failure.step == FileStep::open || failure.step == FileStep::rename) &&
      is_permission_failure(failure.error_number)) {
    return "Cannot install the update: the folder " + launcher.parent_path().string() +
           " is not writable by this user. Install the new version the way korvane was installed, "
           "or move korvane to a folder you own.";
  }
  return "Failed to install the update: " + io_error_text(failure.error_number);
}

}  // namespace

Result<std::optional<UpdateOffer>> Updater::check() const {
  if (!enabled()) return fail(kUpdatesOff);
  // A build whose key cannot verify anything offers nothing.
  if (auto key = parse_public_key_setting(settings_.public_key); !key) return fail(key.error());
  auto text = https_get(settings_.endpoint, settings_.manifest_limits, settings_.user_agent);
  if (!text) return fail(text.error());
  auto manifest = parse_update_manifest(*text);
  if (!manifest) return fail(manifest.error());
  if (!is_newer_version(manifest->version, settings_.running_version)) return std::optional<UpdateOffer>();
  auto release = release_for(*manifest, settings_.platform);
  if (!release) return fail(release.error());
  return std::optional<UpdateOffer>(UpdateOffer{std::move(*manifest), std::move(*release)});
}

Result<VerifiedFile> Updater::download(const UpdateOffer& offer, const DownloadEvents& events) const {
  if (!enabled()) return fail(kUpdatesOff);
  auto key = parse_public_key_setting(settings_.public_key);
  if (!key) return fail(key.error());
  FetchProgress progress;
  progress.started = events.started;
  progress.received = events.progress;
  auto bytes = https_get(offer.release.url, settings_.download_limits, settings_.user_agent, progress);
  if (!bytes) return fail(bytes.error());
  if (events.finished) events.finished();
  return verify_signed_file(std::move(*bytes), offer.release.signature_file, *key);
}

Result<void> Updater::install(const VerifiedFile& file) const {
  const fs::path& launcher = settings_.executable;
  const fs::path library = launcher.parent_path() / kApplicationLibraryFileName;
  KORVANE_TRY(check_install_target(launcher, false));
  KORVANE_TRY(check_install_target(library, true));
  // Only verified bytes are unpacked, and nothing is touched unless both files read.
  const ReleaseFiles files = KORVANE_TRY(read_release_archive(file.bytes()));

  // Both new files beside their targets first: a folder that refuses either
  // leaves both old files in place.
  auto staged_library = try_stage_file_atomic(library, files.library, kExecutableMode);
  if (!staged_library) return fail(install_failure(staged_library.error(), launcher));
  auto staged_launcher = try_stage_file_atomic(launcher, files.launcher, kExecutableMode);
  if (!staged_launcher) return fail(install_failure(staged_launcher.error(), launcher));
  // The library first: a launcher is never left beside a library older than itself.
  if (auto placed = staged_library->commit(); !placed) return fail(install_failure(placed.error(), launcher));
  if (auto placed = staged_launcher->commit(); !placed) return fail(install_failure(placed.error(), launcher));
  return {};
}

}  // namespace korvane::updater

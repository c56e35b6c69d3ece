// The self-update's steps: check the configured manifest for a newer version,
// download its release archive for this platform and verify the signature
// against the built-in key, then replace the launcher and the application
// library beside it, each atomically. Blocking (network and
// disk): callers run it off the event loop.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"
#include "platform/updater/https_fetch.h"
#include "platform/updater/minisign.h"
#include "platform/updater/update_manifest.h"

namespace korvane::updater {

inline constexpr const char* kUpdatesOff = "Updates are not configured in this build";

struct UpdaterSettings {
  std::string endpoint;    // the manifest's address; empty: updates are off
  std::string public_key;  // the minisign public-key file in base64; empty: updates are off
  std::string running_version;
  std::filesystem::path executable;  // the launcher an install replaces, with the library beside it
  std::string platform = current_platform();
  std::string user_agent;
  FetchLimits manifest_limits{std::chrono::seconds(15), std::chrono::seconds(30), 1024 * 1024, 0};
  FetchLimits download_limits{std::chrono::seconds(60), std::chrono::minutes(30), 512u * 1024 * 1024, 5};
};

// A newer version found by a check, with what its download needs.
struct UpdateOffer {
  UpdateManifest manifest;
  PlatformRelease release;
};

struct DownloadEvents {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::size_t chunk_length)> progress;
  std::function<void()> finished;
};

class Updater {
 public:
  explicit Updater(UpdaterSettings settings) : settings_(std::move(settings)) {}

  bool enabled() const { return !settings_.endpoint.empty() && !settings_.public_key.empty(); }
  const UpdaterSettings& settings() const { return settings_; }

  // The offer when the manifest's version is newer than the running one; none otherwise.
  Result<std::optional<UpdateOffer>> check() const;

  // The offer's file, downloaded and verified; nothing is written to disk.
  Result<VerifiedFile> download(const UpdateOffer& offer, const DownloadEvents& events) const;

  // Unpacks the verified release archive and replaces the application library
  // and then the launcher: each file's new text in a temporary file of its own
  // beside it, both written before either is renamed into place, so a folder
  // the user cannot write leaves both old files as they were.
  Result<void> install(const VerifiedFile& file) const;

 private:
  UpdaterSettings settings_;
};

}  // namespace korvane::updater

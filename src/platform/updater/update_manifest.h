// The update manifest ("latest.json") at the configured endpoint:
//
//   {
//     "version": "1.4.0",
//     "notes": "What changed",                 (optional)
//     "pub_date": "2026-12-01T10:00:00Z",      (optional)
//     "platforms": {
//       "linux-x86_64": {
//         "url": "https://releases.example.com/1.4.0/korvane-linux-x86_64.tar",
//         "signature": "<the .minisig file of that archive, in base64>"
//       }
//     }
//   }
//
// The file named is the release archive (see release_archive.h). The manifest
// itself is not trusted: only the signature of the file it names, checked
// against the key built into the program, decides what is installed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace korvane::updater {

struct UpdateManifest {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> date;
  nlohmann::json raw;
};

struct PlatformRelease {
  std::string url;
  std::string signature_file;  // decoded from base64: the four lines of a .minisig
};

// The key of this build's platform in "platforms", e.g. "linux-x86_64".
std::string current_platform();

Result<UpdateManifest> parse_update_manifest(std::string_view text);

// The release for `platform`; fails when the manifest has none or it is malformed.
Result<PlatformRelease> release_for(const UpdateManifest& manifest, const std::string& platform);

}  // namespace korvane::updater

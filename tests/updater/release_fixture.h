// A signed release on a loopback server and an installed program in a
// temporary folder, for the updater's tests.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "release_server.h"
#include "release_signer.h"
#include "support/temp_folder.h"
#include "support/text_files.h"
#include "updater/updater_plugin.h"

namespace korvane::updater::testing {

// Sets up both ends of an update: the old program on disk and a manifest plus download on the
// server. A test publishes a release, runs the updater with settings(), then compares installed()
// and program_folder() with what it expects. The key made at construction both signs releases and
// supplies the public key in the settings, so the two match unless a test changes one.
inline const std::string kOldProgram = "#!old program 1.3.0\n";
// The literal is split after \x7f because E is a hex digit and would otherwise join the escape.
inline const std::string kNewProgram = std::string("\x7f" "ELF new program 1.4.0\n") + std::string(200'000, 'x');

class ReleaseFixture : public ::testing::Test {
 protected:
  ReleaseFixture() : key_(make_signing_key()) {
    executable_ = folder_.path() / "bin" / "korvane";
    support::write_text(executable_, kOldProgram);
    // A file written through a stream gets no execute bits, so they are set here.
    std::filesystem::permissions(executable_, std::filesystem::perms(0755));
  }

  // Publishes `version` with a file and its signature file as the manifest names them.
  void publish(const std::string& version, const std::string& served_file, const std::string& signature,
               const std::string& download_path = "/releases/korvane") {
    // The signature arrives as plain text and is base64-encoded only here; callers must not encode
    // it first.
    nlohmann::json manifest = {
        {"version", version},
        {"notes", "What changed in " + version},
        {"pub_date", "2026-12-01T10:00:00Z"},
        {"platforms", {{current_platform(), {{"url", server_.url(download_path)}, {"signature", base64_encode(signature)}}}}}};
    server_.serve("/latest.json", {200, manifest.dump(), {}, false});
    server_.serve(download_path, {200, served_file, {}, false});
  }

  void publish_signed(const std::string& version, const SignatureParts& parts = {}) {
    // The version changes only the manifest: the bytes served and signed are kNewProgram whatever
    // version is named.
    publish(version, kNewProgram, signature_file(key_, kNewProgram, parts));
  }

  UpdaterSettings settings() const {
    UpdaterSettings settings;
    settings.endpoint = server_.url("/latest.json");
    settings.public_key = public_key_setting(key_);
    settings.running_version = "1.3.0";
    settings.executable = executable_;
    settings.user_agent = "korvane-desktop/1.3.0";
    settings.manifest_limits.step_timeout = std::chrono::seconds(5);
    settings.download_limits.step_timeout = std::chrono::seconds(5);
    return settings;
  }

  // The names in the program's folder, to see that nothing was left beside it.
  std::vector<std::string> program_folder() const {
    std::vector<std::string> names;
    // Directory order is unspecified, so sort before comparing more than one name.
    for (const auto& entry : std::filesystem::directory_iterator(executable_.parent_path()))
      names.push_back(entry.path().filename().string());
    return names;
  }

  std::string installed() const { return support::read_text(executable_); }

  support::TempFolder folder_;
  ReleaseServer server_;
  SigningKey key_;
  std::filesystem::path executable_;
};

}  // namespace korvane::updater::testing

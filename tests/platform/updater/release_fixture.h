// A signed release on a loopback server and an installed program in a
// temporary folder, for the updater's tests.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "platform/process.h"
#include "release_server.h"
#include "release_signer.h"
#include "support/temp_folder.h"
#include "support/text_files.h"
#include "platform/updater/updater_plugin.h"

namespace korvane::updater::testing {

inline const std::string kOldProgram = "#!old program 1.3.0\n";
inline const std::string kOldLibrary =
    "\x7f"
    "ELF old library 1.3.0\n";
inline const std::string kNewProgram = std::string(
                                           "\x7f"
                                           "ELF new program 1.4.0\n") +
                                       std::string(200'000, 'x');
inline const std::string kNewLibrary = std::string(
                                           "\x7f"
                                           "ELF new library 1.4.0\n") +
                                       std::string(300'000, 'y');
inline const std::vector<std::string> kProgramFiles = {"korvane", "libkorvane_app.so"};

// One member of a release archive: a file, or a symbolic link to `content`.
struct ArchiveMember {
  std::string name;
  std::string content;
  bool link = false;
};

// A tar archive as the release packaging makes it: `tar --format=ustar` over
// the members laid out in a scratch folder.
inline std::string tar_archive(const std::vector<ArchiveMember>& members) {
  support::TempFolder scratch;
  std::vector<std::string> args = {"--format=ustar", "--hard-dereference", "-cf", "-", "-C", scratch.path().string()};
  for (const auto& member : members) {
    const std::filesystem::path path = scratch.path() / member.name;
    std::filesystem::create_directories(path.parent_path());
    if (member.link)
      std::filesystem::create_symlink(member.content, path);
    else
      support::write_text(path, member.content);
    args.push_back(member.name);
  }
  auto tar = platform::run_process({.program = "tar", .args = args});
  EXPECT_TRUE(tar && tar->success()) << (tar ? tar->err : tar.error());
  return tar ? tar->out : std::string();
}

inline const std::string& new_release() {
  static const std::string archive = tar_archive({{"korvane", kNewProgram}, {"libkorvane_app.so", kNewLibrary}});
  return archive;
}

class ReleaseFixture : public ::testing::Test {
 protected:
  ReleaseFixture() : key_(make_signing_key()) {
    executable_ = folder_.path() / "bin" / "korvane";
    library_ = folder_.path() / "bin" / "libkorvane_app.so";
    put_old_program();
  }

  // The installed program as it was before any update: the launcher and its library.
  void put_old_program() {
    support::write_text(executable_, kOldProgram);
    support::write_text(library_, kOldLibrary);
    std::filesystem::permissions(executable_, std::filesystem::perms(0755));
    std::filesystem::permissions(library_, std::filesystem::perms(0755));
  }

  // Publishes `version` with a file and its signature file as the manifest names them.
  void publish(const std::string& version, const std::string& served_file, const std::string& signature,
               const std::string& download_path = "/releases/korvane") {
    nlohmann::json manifest = {
        {"version", version},
        {"notes", "What changed in " + version},
        {"pub_date", "2026-12-01T10:00:00Z"},
        {"platforms",
         {{current_platform(), {{"url", server_.url(download_path)}, {"signature", base64_encode(signature)}}}}}};
    server_.serve("/latest.json", {200, manifest.dump(), {}, false});
    server_.serve(download_path, {200, served_file, {}, false});
  }

  void publish_signed(const std::string& version, const SignatureParts& parts = {}) {
    publish(version, new_release(), signature_file(key_, new_release(), parts));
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

  // The names in the program's folder, sorted, to see that nothing was left beside it.
  std::vector<std::string> program_folder() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(executable_.parent_path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string installed() const { return support::read_text(executable_); }
  std::string installed_library() const { return support::read_text(library_); }
  // Both old files in place, and nothing beside them.
  void expect_old_program_untouched() const {
    EXPECT_EQ(installed(), kOldProgram);
    EXPECT_EQ(installed_library(), kOldLibrary);
    EXPECT_EQ(program_folder(), kProgramFiles);
  }

  support::TempFolder folder_;
  ReleaseServer server_;
  SigningKey key_;
  std::filesystem::path executable_;
  std::filesystem::path library_;
};

}  // namespace korvane::updater::testing

// A temporary HOME for the consent tests, restored afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::mcp_consent {

class HomeFixture : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in the buffer itself, so the string must be writable
    // and home_ can be set only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "korvane-home-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
    // An unset HOME leaves saved_home_ empty, which TearDown tells apart from a HOME set to an
    // empty string.
    if (const char* saved = std::getenv("HOME")) saved_home_ = saved;
    ::setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_home_) {
      ::setenv("HOME", saved_home_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
    std::filesystem::remove_all(home_);
  }

  std::filesystem::path settings() const { return home_ / ".claude/settings.json"; }
  std::filesystem::path consent() const { return home_ / ".korvane/mcp-consent.json"; }

  void put(const std::filesystem::path& file, const char* text) {
    // Null means "no such file", which lets a table row leave a file out. An empty string still
    // creates an empty file.
    if (text == nullptr) return;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  // A file that cannot be opened gives nullopt and an empty one gives "", so comparing with a text
  // also checks that the file exists.
  static std::optional<std::string> read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // The permission bits of a file (not followed through a link); 07777 when it cannot be read.
  static unsigned file_mode(const std::filesystem::path& file) {
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0) return 07777;
    return status.st_mode & 07777;
  }

  std::filesystem::path home_;
  std::optional<std::string> saved_home_;
};

}  // namespace korvane::mcp_consent

// A fresh folder under the test temporary folder, removed with its contents at
// the end of its scope.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace korvane::support {

class TempFolder {
 public:
  // The path is canonical so that it compares equal to the paths the code under test resolves.
  TempFolder() {
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "korvane-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "cannot make a temporary folder from " << pattern;
      return;
    }
    std::error_code error;
    path_ = std::filesystem::canonical(pattern, error);
    if (error) path_ = pattern;
  }
  ~TempFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Empty when the folder could not be made (the test has failed then).
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace korvane::support

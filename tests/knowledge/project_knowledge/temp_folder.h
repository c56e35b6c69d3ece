// A temporary folder per test with small helpers to lay out project files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::project_knowledge {

class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.path().empty());
    root_ = temp_.path();
  }
  void put(const std::string& relative, const std::string& text) const { support::write_text(root_ / relative, text); }
  void folder(const std::string& relative) const { std::filesystem::create_directories(root_ / relative); }

  support::TempFolder temp_;
  std::filesystem::path root_;
};

}  // namespace korvane::project_knowledge

// A temporary folder of stand-in programs first on PATH, and the project
// folder the agent CLI is asked in.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace korvane::agent_cli {

class CliFixture : public ::testing::Test {
 protected:
  support::TempFolder temp_;
  std::filesystem::path bin_ = temp_.path() / "bin";
  std::filesystem::path project_ = temp_.path() / "project";
  support::ScopedEnv path_{"PATH", bin_.string()};
  support::ScopedEnv terminal_{"TERMINAL", std::nullopt};

  void SetUp() override {
    std::filesystem::create_directories(bin_);
    std::filesystem::create_directories(project_);
  }

  // A shell script `name` in the stand-in folder.
  std::filesystem::path program(const std::string& name, const std::string& body) {
    const auto path = bin_ / name;
    std::ofstream(path) << "#!/bin/sh\nPATH=/usr/bin:/bin\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }

  static std::string read(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Waits (generously) for a file that a detached child writes.
  static bool appears(const std::filesystem::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return std::filesystem::exists(file);
  }
};

}  // namespace korvane::agent_cli

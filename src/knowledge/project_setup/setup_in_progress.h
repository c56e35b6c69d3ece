// Which projects have a set-up between its start and the launch of its runs.
// The knowledge refresh that follows a task's creation stays out of that
// window: its own profile run would win the start and make the set-up end
// before it starts the design-system run and the curator's waiter.
#pragma once

#include <filesystem>
#include <string>

namespace korvane::project_setup {

// Marks the project's set-up as in progress for the guard's life (guards of
// one project may overlap).
class SetupInProgress {
 public:
  explicit SetupInProgress(const std::filesystem::path& root);
  ~SetupInProgress();
  SetupInProgress(const SetupInProgress&) = delete;
  SetupInProgress& operator=(const SetupInProgress&) = delete;

 private:
  std::string key_;
};

bool setup_in_progress(const std::filesystem::path& root);

}  // namespace korvane::project_setup

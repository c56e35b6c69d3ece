// One task folder in a temporary project (no repository) with the application
// over it: state.json and task.md written in the store's own forms and read back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "records/task_state/state_json.h"
#include "support/task_app.h"
#include "support/text_files.h"

namespace korvane::support {

inline constexpr std::string_view kTaskId = "task-login-01hx2k3m";

// task.md as the front-matter writer gives it, on `stage`, with `body` after the front matter.
inline std::string task_document(std::string_view stage, std::string_view body = "# Fix the login\n") {
  std::string text = "---\nkorvane:\n  id: ";
  text += kTaskId;
  text += "\n  type: task\n  status: active\n  stage: ";
  text += stage;
  text +=
      "\n  phase: 0\n  total_phases: 3\n  priority: normal\n  source: null\n  mode: null\n  created_by: null\n  "
      "assignee: null\n---\n\n";
  text += body;
  return text;
}

class TaskProjectTest : public ::testing::Test, public TaskApp {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvane-task-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = fs::canonical(pattern);
    folder_ = root_ / ".korvane" / "tasks" / std::string(kTaskId);
    fs::create_directories(folder_);
    open_app(root_, root_ / "user");
  }

  void TearDown() override {
    close_app();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  void write_state(const records::StateJson& state) { write_state_at(folder_, state); }
  void write_document(std::string_view stage) { write_text(folder_ / "task.md", task_document(stage)); }
  records::StateJson disk_state() const { return read_state_at(folder_); }

  std::shared_ptr<std::string> add_session(const std::string& id, std::string_view stage,
                                           std::string_view task_id = kTaskId) {
    return TaskApp::add_session(id, stage, task_id);
  }

  fs::path root_;
  fs::path folder_;
};

}  // namespace korvane::support

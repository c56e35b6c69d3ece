// A small project in a temporary folder with one task (and, when asked, its
// parent): task.md, state.json, actions.json, memory entries, config.yaml and
// the other .korvane files the stage context and prompt read.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "store/state/state.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::stage_prompt::testing {

namespace fs = std::filesystem;

inline constexpr std::string_view kTaskId = "task-login-01hx2k3m";

class PromptProject {
 public:
  const fs::path& root() const { return temp_.path(); }
  // The state the project's stage contexts are built under.
  state::AppState& state() const { return *state_; }
  fs::path korvane() const { return root() / ".korvane"; }
  fs::path task_folder(std::string_view id = kTaskId) const { return korvane() / "tasks" / std::string(id); }

  // task.md with the front matter the writer gives and `body` after it.
  void write_task(std::string_view body, std::string_view id = kTaskId) const {
    std::string text = "---\nkorvane:\n  id: " + std::string(id) +
                       "\n  status: active\n  stage: scope\n  phase: 0\n  total_phases: 0\n---\n\n";
    support::write_text(task_folder(id) / "task.md", text + std::string(body));
  }

  // state.json of a task: the required members, `extra` merged over them.
  void write_state(const nlohmann::json& extra, std::string_view id = kTaskId) const {
    nlohmann::json state{{"id", id},
                         {"status", "active"},
                         {"stage", "scope"},
                         {"phase", 0},
                         {"totalPhases", 1},
                         {"createdAt", "2026-01-02T03:04:05Z"},
                         {"updatedAt", "2026-01-02T03:04:05Z"},
                         {"events", nlohmann::json::array()}};
    state.update(extra);
    support::write_text(task_folder(id) / "state.json", state.dump(2));
  }

  void write(const fs::path& relative, std::string_view text) const {
    support::write_text(root() / relative, std::string(text));
  }

  // One entries.jsonl line per entry; the fields not given take a fresh entry's values.
  void add_memory(const nlohmann::json& fields) const {
    nlohmann::json entry{{"id", "m" + std::to_string(++memory_count_)},
                         {"category", "convention"},
                         {"summary", "Summary"},
                         {"content", "Content."},
                         {"importance", 0.5},
                         {"sourceTaskId", "task-a"},
                         {"createdAt", "2026-01-01T00:00:00Z"},
                         {"updatedAt", "2026-01-01T00:00:00Z"},
                         {"useCount", 0},
                         {"helpfulCount", 0},
                         {"noiseCount", 0},
                         {"misleadingCount", 0},
                         {"archived", false}};
    entry.update(fields);
    const fs::path file = korvane() / "memory" / "entries.jsonl";
    support::write_text(file, support::read_text(file) + entry.dump() + "\n");
  }

 private:
  support::TempFolder temp_;
  std::shared_ptr<state::AppState> state_ = state::AppState::create();
  mutable int memory_count_ = 0;
};

}  // namespace korvane::stage_prompt::testing

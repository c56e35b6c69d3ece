// Task folders on disk for the task store tests: a private temporary project,
// task.md and state.json written from small descriptions.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/codec/json_emit.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::testing {

namespace fs = std::filesystem;

using support::read_text;
using support::TempFolder;
using support::write_text;

// The smallest state.json of a task, with `extra` members merged in.
inline nlohmann::json state_value(const std::string& id, const std::string& stage,
                                  nlohmann::json extra = nlohmann::json::object()) {
  nlohmann::json state = {{"id", id},
                          {"status", "active"},
                          {"stage", stage},
                          {"phase", 0},
                          {"totalPhases", 0},
                          {"createdAt", "2026-01-01T00:00:00Z"},
                          {"updatedAt", "2026-01-01T00:00:00Z"},
                          {"events", nlohmann::json::array()}};
  for (auto it = extra.begin(); it != extra.end(); ++it) state[it.key()] = it.value();
  return state;
}

// task.md with a front matter of the given extra YAML lines and a body.
inline std::string task_document(const std::string& id, const std::string& stage, const std::string& extra_yaml,
                                 const std::string& body) {
  return "---\nkorvane:\n  id: " + id + "\n  status: active\n  stage: " + stage + "\n  phase: 0\n  total_phases: 0\n" +
         extra_yaml + "---\n\n" + body;
}

inline fs::path write_task(const fs::path& tasks_dir, const std::string& id, const std::string& title,
                           const nlohmann::json& state, const std::string& extra_yaml = "") {
  const fs::path folder = tasks_dir / id;
  write_text(folder / "task.md", task_document(id, state.value("stage", "scope"), extra_yaml,
                                               title.empty() ? "No heading here.\n" : "# " + title + "\n\nBody.\n"));
  write_text(folder / "state.json", codec::to_pretty_json(state));
  return folder;
}

inline nlohmann::json event(const std::string& type, nlohmann::json fields = nlohmann::json::object()) {
  fields["type"] = type;
  return fields;
}

}  // namespace korvane::testing

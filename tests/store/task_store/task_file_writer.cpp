// task_file_writer <kind> <task folder> <count> <tag> <start file>: a second korvane
// process for the tests of the task files. It waits for <start file> (so that two
// writers start together), then makes <count> read-modify-writes of one kind:
//   state    appends the event {"type":"probe","by":<tag>,"n":i} to state.json;
//   task-md  links the issue <tag>-<i> in task.md;
//   actions  adds a discussion note with the body <tag>-<i> to actions.json.
// Exit 0 when every change succeeded, 1 at the first failure (printed), 64 on bad usage.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "records/front_matter/task_document.h"
#include "pipeline/stage_pipeline/actions/actions_file.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_document_write.h"

namespace {

using korvane::Result;

Result<void> change_state(const std::filesystem::path& folder, const std::string& tag, int n) {
  auto updated =
      korvane::task_store::update_state_json(folder, [&](korvane::records::StateJson& state) -> Result<void> {
        state.events.push_back({{"type", "probe"}, {"by", tag}, {"n", n}});
        return {};
      });
  if (!updated) return korvane::fail(updated.error());
  return {};
}

Result<void> change_task_md(const std::filesystem::path& folder, const std::string& tag, int n) {
  auto updated = korvane::task_store::update_task_document(
      folder, [&](const Result<std::string>& text) -> Result<std::optional<std::string>> {
        if (!text) return korvane::fail(text.error());
        auto document = KORVANE_TRY(korvane::records::parse_task_frontmatter(*text));
        auto& links = document.frontmatter.linked_issues;
        if (!links) links.emplace();
        const std::string id = tag + "-" + std::to_string(n);
        links->push_back({.system = "probe", .id = id, .url = "https://example.com/" + id, .title = id});
        return korvane::records::compose_task_document(document.frontmatter, document.separator, document.body);
      });
  if (!updated) return korvane::fail(updated.error());
  return {};
}

Result<void> change_actions(const std::filesystem::path& folder, const std::string& tag, int n) {
  auto added = korvane::stage_pipeline::append_discussion(folder, {.task_id = folder.filename().string(),
                                                                   .artifact_path = "scope.md",
                                                                   .section_id = "intro",
                                                                   .parent_id = std::nullopt,
                                                                   .author_id = tag,
                                                                   .author_name = tag,
                                                                   .body = tag + "-" + std::to_string(n)});
  if (!added) return korvane::fail(added.error());
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) return 64;
  const std::string kind = argv[1];
  const std::filesystem::path folder = argv[2];
  const int count = std::stoi(argv[3]);
  const std::string tag = argv[4];
  const std::filesystem::path start = argv[5];
  auto change = kind == "state"     ? change_state
                : kind == "task-md" ? change_task_md
                : kind == "actions" ? change_actions
                                    : nullptr;
  if (change == nullptr) return 64;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(start) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (int n = 0; n < count; ++n) {
    if (auto changed = change(folder, tag, n); !changed) {
      std::fprintf(stderr, "%s change %d: %s\n", tag.c_str(), n, changed.error().c_str());
      return 1;
    }
  }
  return 0;
}

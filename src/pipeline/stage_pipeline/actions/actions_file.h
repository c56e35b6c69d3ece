// A task's actions.json on disk: the one reader and the one writer, the
// read-modify-write under the file's keyed lock, and adding a discussion note.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "records/actions/actions_json.h"

namespace korvane::stage_pipeline {

inline constexpr std::string_view kActionsFileName = "actions.json";

// The folder's record; a folder without the file reads as an empty record of version 2
// (nothing written). "Failed to read actions.json: {e}", "Failed to parse actions.json: {e}".
Result<records::ActionsJson> read_actions_json(const std::filesystem::path& task_folder);

// Replaces the file whole (temporary file and rename) under the file's lock.
Result<void> write_actions_json(const std::filesystem::path& task_folder, const records::ActionsJson& actions);

// Reads the record, applies `change` and writes it, all under the keyed lock of
// the file, so threads and a second korvane process never lose each other's
// change. An error of `change` writes nothing and comes back unchanged.
Result<void> update_actions_json(const std::filesystem::path& task_folder,
                                 const std::function<Result<void>(records::ActionsJson&)>& change);

struct NewDiscussion {
  std::string task_id;
  std::string artifact_path;
  std::string section_id;
  std::optional<std::string> parent_id;
  std::string author_id;
  std::string author_name;
  std::string body;
};

// Appends an open note (or a reply to a top-level note) and answers it: "section_id is
// required", "body is required", "Discussion not found: {parent}", "Cannot reply to a
// reply. Replies must reference a top-level discussion.", or the file's errors.
Result<records::Discussion> append_discussion(const std::filesystem::path& task_folder, NewDiscussion note);

}  // namespace korvane::stage_pipeline

// Discussion notes of a task: listing with filters and resolving a note (with the open
// replies of a top-level note).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "records/actions/discussion.h"

namespace korvane::stage_pipeline {

// The notes that match both filters (each exact when given), ordered by createdAt
// (byte order, stable). Reads without the lock; no file gives an empty list.
Result<std::vector<records::Discussion>> filter_discussions(const std::filesystem::path& task_folder,
                                                            const std::optional<std::string>& section_id,
                                                            const std::optional<std::string>& status);

// Resolves the note and, for a top-level note, its replies that are not resolved yet, all
// with one updatedAt; a resolved note stays as it is. "Discussion not found: {id}".
Result<records::Discussion> mark_discussion_resolved(const std::filesystem::path& task_folder,
                                                     std::string_view discussion_id);

}  // namespace korvane::stage_pipeline

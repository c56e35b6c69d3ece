// The memory store's writing operations as the agents' memory tool uses them.
// The store arrives with the memory subsystem; until then every operation
// fails with kMemoryNotAvailable and nothing is written. Callers hold
// AppState::memory_store_mutex around one operation.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/shell.h"

namespace korvane::memory {

// The entry an operation wrote and the markdown view it regenerated.
struct StoredMemory {
  std::string entry_id;
  std::string view_file;  // "project-facts.md", "decisions.md", …
};

struct MemoryText {
  std::string summary;
  std::string body;
  float importance = 0.5f;
};

Result<StoredMemory> memory_store_insert(const platform::AppHandlePtr& app, const std::filesystem::path& root,
                                         std::string_view category, const MemoryText& text,
                                         std::string_view source_task_id);
Result<StoredMemory> memory_store_update(const platform::AppHandlePtr& app, const std::filesystem::path& root,
                                         std::string_view entry_id, const MemoryText& text);
Result<StoredMemory> memory_store_supersede(const platform::AppHandlePtr& app, const std::filesystem::path& root,
                                            std::string_view old_entry_id, const MemoryText& text,
                                            std::string_view source_task_id);
Result<StoredMemory> memory_store_archive(const platform::AppHandlePtr& app, const std::filesystem::path& root,
                                          std::string_view entry_id);

}  // namespace korvane::memory

// entries.jsonl read and written as MemoryEntry records.
#include "memory/memory_entries.h"

#include <cstdint>
#include <exception>
#include <string>
#include <system_error>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/read_text_file.h"
#include "base/text_lines.h"
#include "base/utf8.h"
#include "logging/log.h"
#include "memory/memory_store.h"
#include "memory/memory_views.h"

namespace korvane::memory {
namespace {

constexpr std::string_view kStoreTarget = "korvane_lib::memory";

std::string store_write_error(const FileFailure& failure) {
  const std::string cause = file_failure_cause(failure);
  switch (failure.step) {
    case FileStep::rename: return "Failed to atomically rename entries.jsonl: " + cause;
    case FileStep::write: return "Failed to write entries.jsonl.tmp: " + cause;
    default: return "Failed to create entries.jsonl.tmp: " + cause;
  }
}

}  // namespace

std::filesystem::path entries_jsonl_path(const std::filesystem::path& root) {
  return memory_folder(root) / "entries.jsonl";
}

Result<std::vector<MemoryEntry>> load_memory_entry_records(const std::filesystem::path& root) {
  std::vector<MemoryEntry> entries;
  // A link on the way is refused as a missing file would be (after a warning there).
  if (!readable_memory_file(root, "entries.jsonl")) return entries;
  std::error_code error;
  const auto status = std::filesystem::symlink_status(entries_jsonl_path(root), error);
  if (error || status.type() == std::filesystem::file_type::not_found) return entries;
  auto text = read_text_file(entries_jsonl_path(root), {.max_bytes = file_limits::log});
  if (!text) return fail("Failed to read entries.jsonl: " + text.error());
  std::size_t number = 0;
  for (std::string_view line : split_lines(*text)) {
    ++number;
    line = trim_white_space(line);
    if (line.empty()) continue;
    auto entry = records::parse_memory_entry(line);
    if (!entry) {
      logging::log_warn(kStoreTarget, "[memory] skipping unparseable entries.jsonl line",
                        {{"line", static_cast<std::uint64_t>(number)}, {"error", entry.error().text()}});
      continue;
    }
    entries.push_back(std::move(*entry));
  }
  return entries;
}

Result<void> write_memory_entries(const std::filesystem::path& root, const std::vector<MemoryEntry>& entries,
                                  const MemoryLock& held) {
  (void)held;
  const std::filesystem::path file = KORVANE_TRY(writable_memory_file(root, "entries.jsonl"));
  std::error_code error;
  std::filesystem::create_directories(memory_folder(root), error);
  if (error) return fail("Failed to create memory directory: " + io_error_text(error.value()));
  std::string text;
  for (const MemoryEntry& entry : entries) {
    try {
      text += serialize_memory_entry(entry);
    } catch (const std::exception& e) {
      return fail(std::string("Failed to serialise memory entry: ") + e.what());
    }
    text += '\n';
  }
  if (auto current = read_file_bytes(file, {.max_bytes = file_limits::log}); current && *current == text) return {};
  if (auto written = try_write_file_atomic(file, text); !written) return fail(store_write_error(written.error()));
  return {};
}

Result<void> save_memory_entries(const std::filesystem::path& root, const std::vector<MemoryEntry>& entries,
                                 const MemoryLock& held) {
  KORVANE_TRY(write_memory_entries(root, entries, held));
  return regenerate_memory_views(root, entries, held);
}

}  // namespace korvane::memory

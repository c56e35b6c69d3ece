// entries.jsonl read and written as MemoryEntry records.
#include "memory/memory_entries.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <string>
#include <system_error>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/read_text_file.h"
#include "base/text_lines.h"
#include "base/symbolic_links.h"
#include "base/utf8.h"
#include "logging/log.h"
#include "memory/memory_store.h"
#include "memory/memory_views.h"
#include "store_paths/unread_lines.h"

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

bool reads_as_entry(std::string_view line) { return records::parse_memory_entry(line).has_value(); }

// The size of the file, 0 when it cannot be seen: a guess for a buffer.
std::size_t size_of(const std::filesystem::path& file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  return error ? 0 : static_cast<std::size_t>(size);
}

// Whether the file holds exactly `text`; its size is looked at first, so a
// rewrite of a large store reads it again only when the sizes agree.
bool file_holds(const std::filesystem::path& file, std::string_view text) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  if (error || size != text.size()) return false;
  const auto current = read_file_bytes(file, {.max_bytes = file_limits::log});
  return current && *current == text;
}

}  // namespace

std::filesystem::path entries_jsonl_path(const std::filesystem::path& root) {
  return memory_folder(root) / "entries.jsonl";
}

Result<std::optional<std::string>> read_memory_entries_bytes(const std::filesystem::path& root) {
  // A link on the way is refused as a missing file would be (after a warning there).
  if (!readable_memory_file(root, "entries.jsonl")) return std::optional<std::string>();
  // Bytes, not text: one entry that is not UTF-8 must not hide the others.
  auto bytes = read_regular_file(entries_jsonl_path(root), {.max_bytes = file_limits::log});
  if (!bytes) {
    if (bytes.error().kind == FileReadFailure::Kind::system && bytes.error().error_number == ENOENT)
      return std::optional<std::string>();
    return fail("Failed to read entries.jsonl: " + bytes.error().cause);
  }
  return std::optional<std::string>(std::move(*bytes));
}

Result<MemoryEntriesFile> load_memory_entries_file(const std::filesystem::path& root) {
  MemoryEntriesFile file;
  std::optional<std::string> text = KORVANE_TRY(read_memory_entries_bytes(root));
  if (!text) return file;
  // One entry a line: room for all of them at once, so a store of a hundred
  // thousand entries is not moved over and over while the list grows.
  file.entries.reserve(static_cast<std::size_t>(std::count(text->begin(), text->end(), '\n')) + 1);
  std::unordered_set<std::string_view> seen;
  std::unordered_set<std::string_view> doubled;
  std::size_t number = 0;
  for (std::string_view line : split_lines(*text)) {
    ++number;
    line = trim_white_space(line);
    if (line.empty()) continue;
    std::string error;
    if (!is_valid_utf8(line)) {
      error = "stream did not contain valid UTF-8";
    } else if (auto entry = records::parse_memory_entry(line)) {
      file.entries.push_back(std::move(*entry));
      continue;
    } else {
      error = entry.error().text();
    }
    logging::log_warn(kStoreTarget, "[memory] skipping unparseable entries.jsonl line",
                      {{"line", static_cast<std::uint64_t>(number)}, {"error", error}});
    file.unread_lines.emplace_back(line);
  }
  seen.reserve(file.entries.size());
  for (const MemoryEntry& entry : file.entries) {
    if (!seen.insert(entry.id).second && doubled.insert(entry.id).second) file.duplicate_ids.push_back(entry.id);
  }
  if (!file.duplicate_ids.empty())
    logging::log_warn(kStoreTarget, "[memory] entries.jsonl holds one id more than once",
                      {{"ids", nlohmann::json(file.duplicate_ids).dump()}});
  seen.clear();
  doubled.clear();
  file.bytes = std::move(*text);
  return file;
}

Result<std::vector<MemoryEntry>> load_memory_entry_records(const std::filesystem::path& root) {
  MemoryEntriesFile file = KORVANE_TRY(load_memory_entries_file(root));
  return std::move(file.entries);
}

Result<void> replace_memory_entries_text(const std::filesystem::path& root, std::string_view text,
                                         const std::vector<std::string>& unread_lines,
                                         std::optional<std::string_view> current) {
  const std::filesystem::path file = KORVANE_TRY(writable_memory_file(root, "entries.jsonl"));
  std::error_code error;
  std::filesystem::create_directories(memory_folder(root), error);
  if (error) return fail("Failed to create memory directory: " + io_error_text(error.value()));
  // A missing file was loaded as no bytes; an empty text must still create it.
  if (current ? (*current == text && entry_present(file)) : file_holds(file, text)) return {};
  const bool kept = KORVANE_TRY(store_paths::keep_unread_lines(
      root / ".korvane", std::filesystem::path("memory") / "entries.jsonl", unread_lines));
  if (kept)
    logging::log_warn(kStoreTarget, "[memory] kept unparseable lines aside before a rewrite",
                      {{"file", "entries.jsonl"}, {"kept_in", "entries.jsonl.unparsed"},
                       {"lines", static_cast<std::uint64_t>(unread_lines.size())}});
  if (auto written = try_write_file_atomic(file, text); !written) return fail(store_write_error(written.error()));
  return {};
}

namespace {

Result<void> write_entries_text(const std::filesystem::path& root, const std::vector<MemoryEntry>& entries,
                                const std::vector<std::string>& unread_lines,
                                std::optional<std::string_view> current) {
  const std::filesystem::path file = KORVANE_TRY(writable_memory_file(root, "entries.jsonl"));
  // One buffer the size of the file as it stands: a store of many megabytes
  // is not copied over and over while it grows.
  std::string text;
  text.reserve(size_of(file) + size_of(file) / 16 + 4096);
  for (const MemoryEntry& entry : entries) {
    try {
      text += serialize_memory_entry(entry);
    } catch (const std::exception& e) {
      return fail(std::string("Failed to serialise memory entry: ") + e.what());
    }
    text += '\n';
  }
  return replace_memory_entries_text(root, text, unread_lines, current);
}

}  // namespace

Result<void> write_memory_entries(const std::filesystem::path& root, const std::vector<MemoryEntry>& entries,
                                  const std::vector<std::string>& unread_lines, const MemoryLock& held) {
  (void)held;
  return write_entries_text(root, entries, unread_lines, std::nullopt);
}

Result<void> write_memory_entries(const std::filesystem::path& root, const std::vector<MemoryEntry>& entries,
                                  const MemoryEntriesFile& loaded, const MemoryLock& held) {
  (void)held;
  return write_entries_text(root, entries, loaded.unread_lines, loaded.bytes);
}

Result<void> write_memory_entries(const std::filesystem::path& root, const std::vector<MemoryEntry>& entries,
                                  const MemoryLock& held) {
  const std::optional<std::string> current = KORVANE_TRY(read_memory_entries_bytes(root));
  const std::vector<std::string> unread =
      current ? store_paths::unread_lines_of(*current, reads_as_entry) : std::vector<std::string>();
  return write_memory_entries(root, entries, unread, held);
}

Result<void> save_memory_entries(const std::filesystem::path& root, const std::vector<MemoryEntry>& entries,
                                 const MemoryLock& held) {
  KORVANE_TRY(write_memory_entries(root, entries, held));
  return regenerate_memory_views(root, entries, held);
}

}  // namespace korvane::memory

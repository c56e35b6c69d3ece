// entries.jsonl read and written as MemoryEntry records.
#include "store/memory/memory_entries.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/large_text.h"
#include "base/read_text_file.h"
#include "base/text_lines.h"
#include "base/symbolic_links.h"
#include "base/utf8.h"
#include "base/codec/compact_form.h"
#include "base/logging/log.h"
#include "store/memory/memory_store.h"
#include "platform/file_stamp.h"
#include "store/memory/memory_views.h"
#include "store/store_paths/unread_lines.h"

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
  drop_byte_order_mark(*bytes);
  return std::optional<std::string>(std::move(*bytes));
}

namespace {

// The ids held by more than one entry, each once, in the order they first repeat.
std::vector<std::string> duplicate_ids_of(const std::vector<MemoryEntry>& entries) {
  std::vector<std::string> duplicates;
  std::unordered_set<std::string_view> seen;
  std::unordered_set<std::string_view> doubled;
  seen.reserve(entries.size());
  for (const MemoryEntry& entry : entries) {
    if (!seen.insert(entry.id).second && doubled.insert(entry.id).second) duplicates.push_back(entry.id);
  }
  return duplicates;
}

std::shared_ptr<ParsedMemoryEntries> parse_entries_bytes(std::string bytes) {
  auto parsed = std::make_shared<ParsedMemoryEntries>();
  parsed->bytes = std::move(bytes);
  const std::string_view text = parsed->bytes;
  // One entry a line: room for all of them at once, so a store of a hundred
  // thousand entries is not moved over and over while the list grows.
  const auto line_count = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  parsed->entries.reserve(line_count);
  parsed->lines.reserve(line_count);
  std::size_t number = 0;
  codec::CompactFormCheck own_form;  // one for every line: nothing made per line
  std::size_t next_offset = 0;       // where the next line starts if the file is in exact form
  bool exact_form = true;
  for (std::string_view line : split_lines(text)) {
    ++number;
    line = trim_white_space(line);
    if (line.empty()) continue;
    auto entry = records::parse_memory_entry(line);
    if (entry) {
      // A line already in the entry's own form is copied as it stands by a
      // rewrite and by the listing; any other is written from the record.
      const bool as_written = own_form.holds(*entry, line);
      const auto offset = static_cast<std::size_t>(line.data() - text.data());
      exact_form = exact_form && as_written && offset == next_offset;
      next_offset = offset + line.size() + 1;
      parsed->lines.push_back({offset, as_written ? line.size() : std::size_t{0}});
      parsed->entries.push_back(std::move(*entry));
      continue;
    }
    // The reader takes only strict UTF-8 (in strings; anything else outside
    // them is a syntax fault), so a line it read needs no second look; one it
    // refused is named for its bytes first when they are not UTF-8.
    std::string error = is_valid_utf8(line) ? entry.error().text() : std::string("stream did not contain valid UTF-8");
    parsed->unread_notes.push_back({number, std::move(error)});
    parsed->unread_lines.emplace_back(line);
  }
  parsed->duplicate_ids = duplicate_ids_of(parsed->entries);
  parsed->exact_form = exact_form && parsed->unread_lines.empty() && next_offset == text.size();
  return parsed;
}

// What a load says of the version it answers, each time, as a parse would.
void warn_about(const ParsedMemoryEntries& parsed) {
  for (const UnreadLineNote& note : parsed.unread_notes)
    logging::log_warn(kStoreTarget, "[memory] skipping unparseable entries.jsonl line",
                      {{"line", static_cast<std::uint64_t>(note.line)}, {"error", note.error}});
  if (!parsed.duplicate_ids.empty())
    logging::log_warn(kStoreTarget, "[memory] entries.jsonl holds one id more than once",
                      {{"ids", nlohmann::json(parsed.duplicate_ids).dump()}});
}

}  // namespace

Result<SharedMemoryEntries> load_shared_memory_entries(MemoryEntriesCache& cache, const std::filesystem::path& root) {
  const std::filesystem::path file = entries_jsonl_path(root);
  // A link on the way is refused by read_memory_entries_bytes; the stamp is
  // only a shortcut past a read, so it is looked at after the same check.
  const bool reachable = readable_memory_file(root, "entries.jsonl").has_value();
  const std::optional<platform::FileStamp> before = reachable ? platform::file_stamp(file) : std::nullopt;
  if (before) {
    if (SharedMemoryEntries kept = cache.settled(file, *before)) {
      warn_about(*kept);
      return kept;
    }
  }
  std::optional<std::string> text = KORVANE_TRY(read_memory_entries_bytes(root));
  if (!text) return SharedMemoryEntries(std::make_shared<ParsedMemoryEntries>());
  const std::optional<platform::FileStamp> after = platform::file_stamp(file);
  // The stamp stands for these bytes only when nothing changed it during the read.
  const std::optional<platform::FileStamp> stamp = before && after && *before == *after ? after : std::nullopt;
  if (SharedMemoryEntries kept = cache.with_bytes(file, *text)) {
    if (stamp) cache.keep(file, kept, stamp);
    warn_about(*kept);
    return kept;
  }
  // What was kept no longer stands for the file: let it go before the parse,
  // so the new records take the room of the old ones instead of fresh pages.
  cache.forget(file);
  SharedMemoryEntries parsed = parse_entries_bytes(std::move(*text));
  cache.keep(file, parsed, stamp);
  warn_about(*parsed);
  return parsed;
}

Result<MemoryEntriesFile> load_memory_entries_file(MemoryEntriesCache& cache, const std::filesystem::path& root) {
  SharedMemoryEntries parsed = KORVANE_TRY(load_shared_memory_entries(cache, root));
  MemoryEntriesFile file;
  file.entries = parsed->entries;
  file.unread_lines = parsed->unread_lines;
  file.duplicate_ids = parsed->duplicate_ids;
  file.source = std::move(parsed);
  return file;
}

Result<std::vector<MemoryEntry>> load_memory_entry_records(MemoryEntriesCache& cache,
                                                           const std::filesystem::path& root) {
  MemoryEntriesFile file = KORVANE_TRY(load_memory_entries_file(cache, root));
  return std::move(file.entries);
}

namespace {

// entries.jsonl replaced by `text` in one atomic step.
Result<void> commit_entries_text(const std::filesystem::path& file, std::string_view text) {
  if (auto written = try_write_file_atomic(file, text); !written) return fail(store_write_error(written.error()));
  return {};
}

}  // namespace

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
                      {{"file", "entries.jsonl"},
                       {"kept_in", "entries.jsonl.unparsed"},
                       {"lines", static_cast<std::uint64_t>(unread_lines.size())}});
  return commit_entries_text(file, text);
}

namespace {

// The line of `entries[at]` as `source` holds it, when that entry is unchanged
// there and its line is in its own form; empty otherwise.
std::string_view unchanged_line(const ParsedMemoryEntries* source, const std::vector<MemoryEntry>& entries,
                                std::size_t at) {
  if (!source || at >= source->entries.size() || source->lines[at].size == 0) return {};
  if (entries[at] != source->entries[at]) return {};
  return std::string_view(source->bytes).substr(source->lines[at].offset, source->lines[at].size);
}

// Writes the entries and keeps what the file then holds; `owned`, when given,
// is `entries` itself, moved into the kept version instead of copied.
Result<SharedMemoryEntries> write_entries_text(MemoryEntriesCache& cache, const std::filesystem::path& root,
                                               const std::vector<MemoryEntry>& entries,
                                               const std::vector<std::string>& unread_lines,
                                               const SharedMemoryEntries& source,
                                               std::vector<MemoryEntry>* owned = nullptr) {
  const std::filesystem::path file = KORVANE_TRY(writable_memory_file(root, "entries.jsonl"));
  auto written = std::make_shared<ParsedMemoryEntries>();
  std::string& text = written->bytes;
  // One buffer the size of the file as it stands: a store of many megabytes
  // is not copied over and over while it grows.
  const std::size_t now_size = source ? source->bytes.size() : size_of(file);
  reserve_large_text(text, now_size + now_size / 16 + 4096);
  written->lines.reserve(entries.size());
  for (std::size_t at = 0; at < entries.size(); ++at) {
    const std::size_t offset = text.size();
    // An entry left as it was keeps its line: only changed entries are written anew.
    if (const std::string_view line = unchanged_line(source.get(), entries, at); !line.empty()) {
      text += line;
    } else {
      try {
        text += serialize_memory_entry(entries[at]);
      } catch (const std::exception& e) {
        return fail(std::string("Failed to serialise memory entry: ") + e.what());
      }
    }
    written->lines.push_back({offset, text.size() - offset});
    text += '\n';
  }
  const std::optional<std::string_view> current =
      source ? std::optional<std::string_view>(source->bytes) : std::nullopt;
  // Whatever was kept stops standing for the file before it changes.
  cache.forget(entries_jsonl_path(root));
  KORVANE_TRY(replace_memory_entries_text(root, text, unread_lines, current));
  // The file now holds exactly this text: the next load need not read or
  // parse a hundred thousand lines again.
  const std::optional<platform::FileStamp> stamp = platform::file_stamp(file);
  if (owned) {
    written->entries = std::move(*owned);
  } else {
    written->entries = entries;
  }
  written->duplicate_ids = duplicate_ids_of(written->entries);
  written->exact_form = true;
  SharedMemoryEntries kept = std::move(written);
  cache.keep(entries_jsonl_path(root), kept, stamp, StampTaken::after_own_write);
  return kept;
}

}  // namespace

Result<void> write_memory_entries(MemoryEntriesCache& cache, const std::filesystem::path& root,
                                  const std::vector<MemoryEntry>& entries, const std::vector<std::string>& unread_lines,
                                  const MemoryLock& held) {
  (void)held;
  KORVANE_TRY(write_entries_text(cache, root, entries, unread_lines, nullptr));
  return {};
}

Result<void> write_memory_entries(MemoryEntriesCache& cache, const std::filesystem::path& root,
                                  const std::vector<MemoryEntry>& entries, const MemoryEntriesFile& loaded,
                                  const MemoryLock& held) {
  (void)held;
  KORVANE_TRY(write_entries_text(cache, root, entries, loaded.unread_lines, loaded.source));
  return {};
}

Result<SharedMemoryEntries> write_loaded_memory_entries(MemoryEntriesCache& cache, const std::filesystem::path& root,
                                                        MemoryEntriesFile&& loaded, const MemoryLock& held) {
  (void)held;
  return write_entries_text(cache, root, loaded.entries, loaded.unread_lines, loaded.source, &loaded.entries);
}

Result<void> write_memory_entries(MemoryEntriesCache& cache, const std::filesystem::path& root,
                                  const std::vector<MemoryEntry>& entries, const MemoryLock& held) {
  const std::optional<std::string> current = KORVANE_TRY(read_memory_entries_bytes(root));
  const std::vector<std::string> unread =
      current ? store_paths::unread_lines_of(*current, reads_as_entry) : std::vector<std::string>();
  return write_memory_entries(cache, root, entries, unread, held);
}

std::shared_ptr<ParsedMemoryEntries> take_exact_memory_entries(MemoryEntriesCache& cache, SharedMemoryEntries loaded,
                                                               const MemoryLock& held) {
  if (!loaded || !loaded->exact_form) return nullptr;
  const ParsedMemoryEntries* expected = loaded.get();
  loaded.reset();  // the caller's copy is the one given here: no other holder stays
  return cache.take(entries_jsonl_path(held.root()), expected);
}

Result<SharedMemoryEntries> write_memory_entries_in_place(MemoryEntriesCache& cache,
                                                          std::shared_ptr<ParsedMemoryEntries> version,
                                                          const std::vector<std::size_t>& changed,
                                                          const MemoryLock& held) {
  const std::filesystem::path& root = held.root();
  const std::filesystem::path file = KORVANE_TRY(writable_memory_file(root, "entries.jsonl"));
  std::error_code error;
  std::filesystem::create_directories(memory_folder(root), error);
  if (error) return fail("Failed to create memory directory: " + io_error_text(error.value()));
  // Each changed line replaced where it stands and the lines after it moved
  // along: the rest of the file is neither copied to a new text nor written anew.
  std::ptrdiff_t moved = 0;
  std::size_t next_changed = 0;
  for (std::size_t at = 0; at < version->entries.size(); ++at) {
    MemoryLineSpan& span = version->lines[at];
    span.offset = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(span.offset) + moved);
    if (next_changed >= changed.size() || changed[next_changed] != at) continue;
    ++next_changed;
    std::string line;
    try {
      line = serialize_memory_entry(version->entries[at]);
    } catch (const std::exception& e) {
      return fail(std::string("Failed to serialise memory entry: ") + e.what());
    }
    version->bytes.replace(span.offset, span.size, line);
    moved += static_cast<std::ptrdiff_t>(line.size()) - static_cast<std::ptrdiff_t>(span.size);
    span.size = line.size();
  }
  cache.forget(entries_jsonl_path(root));
  KORVANE_TRY(commit_entries_text(file, version->bytes));
  const std::optional<platform::FileStamp> stamp = platform::file_stamp(file);
  SharedMemoryEntries kept = std::move(version);
  cache.keep(entries_jsonl_path(root), kept, stamp, StampTaken::after_own_write);
  return kept;
}

Result<void> save_memory_entries(MemoryEntriesCache& cache, const std::filesystem::path& root,
                                 const std::vector<MemoryEntry>& entries, const MemoryLock& held) {
  KORVANE_TRY(write_memory_entries(cache, root, entries, held));
  return regenerate_memory_views(root, entries, held);
}

}  // namespace korvane::memory

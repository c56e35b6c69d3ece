// Detecting and resolving hand edits of the memory views.
#include "store/memory/memory_external_edits.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/io_error.h"
#include "base/read_text_file.h"
#include "base/time_text.h"
#include "base/symbolic_links.h"
#include "base/codec/json_emit.h"
#include "base/logging/log.h"
#include "store/memory/memory_entries.h"
#include "store/memory/memory_store.h"
#include "store/memory/memory_view_reload.h"
#include "store/memory/memory_views.h"
#include "store/store_paths/unread_lines.h"

namespace korvane::memory {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kEditsTarget = "korvane_lib::memory";
constexpr std::string_view kEditsLinkRefused = "a symbolic link is on the way";

// Rendering starts from the stored entries, so what was typed into the view is dropped and
// entries.jsonl is not written. The entries are loaded first: if that fails, the edited view is
// still on disk as the builder left it.
Result<void> edits_overwrite(MemoryEntriesCache& cache, const fs::path& root, std::string_view file,
                             const MemoryLock& held) {
  const std::vector<MemoryEntry> entries = KORVANE_TRY(load_memory_entry_records(cache, root));
  auto written = write_memory_view(root, file, render_memory_markdown(entries, file), held);
  if (!written) return fail("Failed to re-emit " + std::string(file) + ": " + written.error());
  return {};
}

// Merges the hand-edited view into the entries, saves them, then renders the view again. The
// edited text must be read before anything is written, since the last step replaces it. If that
// last step fails, the entries already hold the edit.
Result<void> edits_reload(MemoryEntriesCache& cache, const fs::path& root, std::string_view file,
                          const MemoryLock& held) {
  const auto path = readable_memory_file(root, file);
  if (!path) return fail("Failed to read " + std::string(file) + " for reload: " + std::string(kEditsLinkRefused));
  auto text = read_text_file(*path);
  if (!text) return fail("Failed to read " + std::string(file) + " for reload: " + text.error());
  MemoryEntriesFile stored = KORVANE_TRY(load_memory_entries_file(cache, root));
  // Each edited line goes back to the entry it was rendered from: a reload keeps
  // ids, counters and archived entries, and takes only what the builder changed.
  const std::vector<MemoryEntry> entries = take_in_edited_view(std::move(stored.entries), file, *text, now_iso8601());
  // Only the entries were moved out of `stored`. Its other fields, such as unread_lines, are still
  // whole and go along with the write.
  KORVANE_TRY(write_memory_entries(cache, root, entries, stored, held));

  // Rendered from the merged entries, so the view ends up showing what was taken in and not the
  // builder's raw text.
  auto written = write_memory_view(root, file, render_memory_markdown(entries, file), held);
  if (!written) return fail("Failed to re-emit " + std::string(file) + " after reload: " + written.error());
  return {};
}

// entries.jsonl as an edit of its own when some of its lines do not read as an
// entry or one id is held twice: both come from a hand edit or a merge, and
// neither may pass unseen. It is not stored as pending: it lasts as long as the
// file holds such lines (a rewrite keeps them in entries.jsonl.unparsed).
std::optional<PendingExternalEdit> edits_entries_file(MemoryEntriesCache& cache, const fs::path& root) {
  auto file = load_memory_entries_file(cache, root);
  if (!file) {
    logging::log_warn(kEditsTarget, "[memory] external-edit detect: skipping unreadable file",
                      {{"file", "entries.jsonl"}, {"error", file.error()}});
    return std::nullopt;
  }
  // Either finding is enough. With one id held twice and every line readable, the edit is reported
  // with a set-aside count of 0.
  if (file->unread_lines.empty() && file->duplicate_ids.empty()) return std::nullopt;
  // The hash is taken over the raw file, which the parsed form no longer holds. The outer check
  // covers a failed read, the inner one a file that is not there; neither yields an edit.
  auto bytes = read_memory_entries_bytes(root);
  if (!bytes || !*bytes) return std::nullopt;
  return PendingExternalEdit{.file = "entries.jsonl",
                             .detected_at = now_iso8601(),
                             .current_hash = sha256_hex(**bytes),
                             .set_aside_lines = static_cast<std::uint32_t>(file->unread_lines.size())};
}

// entries.jsonl.unparsed while it holds lines: memory a rewrite could not read and
// kept aside, which no entry shows. It lasts until the builder empties the file.
std::optional<PendingExternalEdit> edits_set_aside_file(const fs::path& root) {
  auto lines = store_paths::read_set_aside_lines(root / ".korvane", fs::path("memory") / "entries.jsonl");
  if (!lines) {
    logging::log_warn(kEditsTarget, "[memory] external-edit detect: skipping unreadable file",
                      {{"file", "entries.jsonl.unparsed"}, {"error", lines.error()}});
    return std::nullopt;
  }
  if (lines->empty()) return std::nullopt;
  // Stays empty when the path is refused or the read fails. The edit is still reported then, with
  // its line count and the hash of no bytes.
  std::string bytes;
  if (const auto path = readable_memory_file(root, "entries.jsonl.unparsed")) {
    if (auto read = read_file_bytes(*path, {.max_bytes = file_limits::log})) bytes = std::move(*read);
  }
  return PendingExternalEdit{.file = "entries.jsonl.unparsed",
                             .detected_at = now_iso8601(),
                             .current_hash = sha256_hex(bytes),
                             .set_aside_lines = static_cast<std::uint32_t>(lines->size())};
}

}  // namespace

Result<std::vector<PendingExternalEdit>> detect_external_edits(MemoryEntriesCache& cache, const fs::path& root) {
  std::error_code error;
  // Checked before the lock is taken. A failure to query the folder also counts as no folder,
  // because the error code is not looked at.
  if (!fs::is_directory(memory_folder(root), error)) return std::vector<PendingExternalEdit>();
  const MemoryLock held = KORVANE_TRY(lock_memory(root));

  ProjectMemoryMeta meta = load_project_memory_meta(root);
  // Work starts from copies of the stored list and hashes, so records and baselines of views this
  // pass does not touch are saved back unchanged.
  std::vector<PendingExternalEdit> pending = meta.pending_external_edits.value_or(std::vector<PendingExternalEdit>());
  codec::Map<std::string> hashes = meta.last_emit_hashes.value_or(codec::Map<std::string>());
  std::vector<PendingExternalEdit> changed;
  for (std::string_view file : kMemoryViewFiles) {
    // A view that is not there is not an edit: its recorded hash and any earlier pending record
    // stay as they are.
    if (!entry_present(memory_folder(root) / file)) continue;
    const auto path = readable_memory_file(root, file);
    if (!path) continue;  // a link: passed over with the store's warning
    auto bytes = read_file_bytes(*path);
    if (!bytes) {
      logging::log_warn(kEditsTarget, "[memory] external-edit detect: skipping unreadable file",
                        {{"file", file}, {"error", bytes.error()}});
      continue;
    }
    const std::string current = sha256_hex(*bytes);
    const auto recorded = hashes.find(std::string(file));
    if (recorded == hashes.end()) {
      hashes.emplace(std::string(file), current);
      continue;
    }
    // The recorded hash is left alone when the bytes differ, so an unresolved edit is reported
    // again by each call. With a recorded hash A and a file now at B, every pass finds A to B;
    // after a further edit to C it finds A to C.
    if (recorded->second == current) continue;
    PendingExternalEdit edit{.file = std::string(file),
                             .detected_at = now_iso8601(),
                             .last_known_hash = recorded->second,
                             .current_hash = current};
    // Keeps at most one record per view. If the list holds decisions.md and then another view, a
    // new edit of decisions.md leaves the other view first and decisions.md last.
    std::erase_if(pending, [&](const PendingExternalEdit& earlier) { return earlier.file == file; });
    // Copied here because the next line moves `edit` away; the two lines cannot trade places.
    pending.push_back(edit);
    changed.push_back(std::move(edit));
  }
  meta.pending_external_edits = std::move(pending);
  meta.last_emit_hashes = std::move(hashes);
  // Runs even when no view changed, since a first baseline may have been added to the hashes. If
  // the save fails, the caller gets the error and not the edits found.
  KORVANE_TRY(save_project_memory_meta(root, meta, held));
  // Added after the save and to `changed` only, which is what keeps these two files out of the
  // stored pending list.
  if (auto entries_edit = edits_entries_file(cache, root)) changed.push_back(std::move(*entries_edit));
  if (auto aside_edit = edits_set_aside_file(root)) changed.push_back(std::move(*aside_edit));
  return changed;
}

Result<void> apply_external_edit_action(MemoryEntriesCache& cache, const fs::path& root, std::string_view file,
                                        bool overwrite, const MemoryLock& held) {
  // Checked here as well because callers holding the lock can come in directly. It also turns away
  // entries.jsonl and entries.jsonl.unparsed, which detection reports but which are not views.
  if (!is_memory_view_file(file)) return fail("Unknown memory filename: " + std::string(file));
  // An error returns at this point, so the pending record survives a failed resolution and the
  // builder can try again.
  KORVANE_TRY(overwrite ? edits_overwrite(cache, root, file, held) : edits_reload(cache, root, file, held));
  // The metadata is updated only now, after the entries and the view are written. An absent
  // pending list stays absent.
  return update_project_memory_meta(root, held, [&](ProjectMemoryMeta& meta) {
    if (!meta.pending_external_edits) return;
    std::erase_if(*meta.pending_external_edits, [&](const PendingExternalEdit& edit) { return edit.file == file; });
  });
}

Result<void> resolve_external_edit(const platform::AppHandlePtr& app, MemoryEntriesCache& cache, const fs::path& root,
                                   std::string_view file, ExternalEditAction action) {
  // A name outside the five is refused before any lock or file is touched.
  if (!is_memory_view_file(file)) return fail("Unknown memory filename: " + std::string(file));
  const MemoryLock held = KORVANE_TRY(lock_memory(root));
  KORVANE_TRY(apply_external_edit_action(cache, root, file, action == ExternalEditAction::overwrite, held));
  // Reached only after the resolution succeeded. Without an app handle the edit is resolved all
  // the same and no event goes out.
  if (app) {
    nlohmann::ordered_json payload{{"action", "external-edit-resolved"}, {"file", std::string(file)}};
    (void)app->emit_to_all("memory:entries-changed", to_compact_json(payload));
  }
  return {};
}

std::string pending_external_edits_json(const std::vector<PendingExternalEdit>& edits) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& edit : edits) {
    nlohmann::ordered_json item{{"file", edit.file}, {"detectedAt", edit.detected_at}};
    if (edit.last_known_hash) item["lastKnownHash"] = *edit.last_known_hash;
    item["currentHash"] = edit.current_hash;
    // Tests whether a count is present, not whether it is above zero: a count of 0 is written as
    // 0, while a view's edit, which carries no count, has no such key.
    if (edit.set_aside_lines) item["setAsideLines"] = *edit.set_aside_lines;
    list.push_back(std::move(item));
  }
  return to_compact_json(list);
}

}  // namespace korvane::memory

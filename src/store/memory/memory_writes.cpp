// The four entry operations of the memory store, its listing and its change event.
#include "store/memory/memory_writes.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <nlohmann/json.hpp>

#include "base/ids.h"
#include "base/large_text.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "base/codec/json_emit.h"
#include "base/logging/log.h"
#include "store/memory/memory_categories.h"
#include "store/memory/memory_entries.h"
#include "store/memory/memory_store.h"
#include "store/memory/memory_views.h"

namespace korvane::memory {
namespace {

constexpr std::string_view kStoreWritesTarget = "korvane_lib::memory";

std::string store_trimmed(std::string_view text) { return std::string(trim_white_space(text)); }

std::string store_unknown_category(std::string_view category) {
  return "Unknown memory category: " + std::string(category);
}

records::MemoryEntry store_new_entry(std::string_view category, const MemoryText& text,
                                     std::string_view source_task_id) {
  records::MemoryEntry entry;
  entry.id = new_ulid();
  entry.category = std::string(category);
  entry.summary = store_trimmed(text.summary);
  entry.content = store_trimmed(text.body);
  entry.importance = clamp_importance(text.importance);
  entry.source_task_id = std::string(source_task_id);
  entry.created_at = now_iso8601();
  entry.updated_at = entry.created_at;
  return entry;
}

// Every entry with the id, in file order. An id held twice (a merge, a hand
// edit) is listed twice, so a change acts on each of them: an archived id must
// leave no active entry of that id in the view.
Result<std::vector<records::MemoryEntry*>> store_find(std::vector<records::MemoryEntry>& entries, std::string_view id) {
  std::vector<records::MemoryEntry*> found;
  for (records::MemoryEntry& entry : entries) {
    if (entry.id == id) found.push_back(&entry);
  }
  if (found.empty()) return fail("Memory entry not found: " + std::string(id));
  return found;
}

Result<std::string> store_view_of(const records::MemoryEntry& entry) {
  auto view = category_view_file(entry.category);
  if (!view) return fail(store_unknown_category(entry.category));
  return std::string(*view);
}

// The views of `categories`, and any view missing on disk, in their order.
std::vector<std::string_view> store_views_of(const std::filesystem::path& root,
                                             const std::vector<std::string_view>& categories) {
  std::vector<std::string_view> views;
  for (std::string_view view : kMemoryViewFiles) {
    std::error_code ignored;
    const bool missing = std::filesystem::symlink_status(memory_folder(root) / view, ignored).type() ==
                         std::filesystem::file_type::not_found;
    const bool touched = std::any_of(categories.begin(), categories.end(),
                                     [&](std::string_view category) { return category_view_file(category) == view; });
    if (missing || touched) views.push_back(view);
  }
  return views;
}

void store_add_category(std::vector<std::string_view>& categories, std::string_view category) {
  if (std::find(categories.begin(), categories.end(), category) == categories.end()) categories.push_back(category);
}

// The views a save must render again: those of the entries that differ from
// the file as loaded (added or changed, in their old and new category), and
// any view missing on disk. The others show entries left as they were: a
// store of a hundred thousand entries is not rendered whole for one edit.
std::vector<std::string_view> store_views_touched(const std::filesystem::path& root, const MemoryEntriesFile& file) {
  const ParsedMemoryEntries* source = file.source.get();
  if (!source || source->entries.size() > file.entries.size())
    return {kMemoryViewFiles.begin(), kMemoryViewFiles.end()};
  std::vector<std::string_view> categories;
  for (std::size_t at = 0; at < file.entries.size(); ++at) {
    if (at < source->entries.size() && file.entries[at] == source->entries[at]) continue;
    store_add_category(categories, file.entries[at].category);
    if (at < source->entries.size()) store_add_category(categories, source->entries[at].category);
  }
  return store_views_of(root, categories);
}

// Rewrites the entries and the views they touch. entries.jsonl stays replaced
// when a view fails, so the error names the entry that was stored: an agent
// that reads it must not store the same entry again.
Result<void> store_save(MemoryEntriesCache& cache, const MemoryLock& held, MemoryEntriesFile&& file,
                        std::string_view stored_id) {
  const std::vector<std::string_view> views = store_views_touched(held.root(), file);
  const SharedMemoryEntries written =
      KORVANE_TRY(write_loaded_memory_entries(cache, held.root(), std::move(file), held));
  if (auto regenerated = regenerate_memory_views(held.root(), written->entries, views, held); !regenerated)
    return fail(regenerated.error() + " (entry " + std::string(stored_id) + " was stored)");
  return {};
}

Result<StoredMemory> store_done(const platform::AppHandlePtr& app, std::string_view action,
                                const records::MemoryEntry& entry, std::string view) {
  emit_memory_entries_changed(app, action, entry.id, view);
  return StoredMemory{entry.id, std::move(view), entry};
}

}  // namespace

float clamp_importance(float importance) {
  if (std::isnan(importance)) return 0.5f;
  return std::clamp(importance, 0.0f, 1.0f);
}

Result<StoredMemory> memory_store_insert(const platform::AppHandlePtr& app, MemoryEntriesCache& cache,
                                         const MemoryLock& held, std::string_view category, const MemoryText& text,
                                         std::string_view source_task_id) {
  auto view = category_view_file(category);
  if (!view) return fail(store_unknown_category(category));
  const records::MemoryEntry entry = store_new_entry(category, text, source_task_id);
  MemoryEntriesFile file = KORVANE_TRY(load_memory_entries_file(cache, held.root()));
  file.entries.push_back(entry);
  KORVANE_TRY(store_save(cache, held, std::move(file), entry.id));
  return store_done(app, "insert", entry, std::string(*view));
}

namespace {

// What an update or archive does to each entry of the id, given the time of the change.
using EntryChange = std::function<void(records::MemoryEntry&, const std::string&)>;

// An update or archive of every entry of the id, in the kept entries
// themselves when the file is in exact form: only their lines are replaced,
// the file written once, and their view rendered. None when that cannot be
// done (the caller then loads a copy and rewrites the file).
std::optional<Result<StoredMemory>> store_change_in_place(const platform::AppHandlePtr& app, MemoryEntriesCache& cache,
                                                          const MemoryLock& held, std::string_view entry_id,
                                                          std::string_view action, const EntryChange& change) {
  auto loaded = load_shared_memory_entries(cache, held.root());
  if (!loaded) return std::nullopt;
  std::vector<std::size_t> found;
  for (std::size_t at = 0; at < (*loaded)->entries.size(); ++at) {
    if ((*loaded)->entries[at].id == entry_id) found.push_back(at);
  }
  if (found.empty()) return std::nullopt;  // the usual path answers "not found"
  if (!category_view_file((*loaded)->entries[found.front()].category)) return std::nullopt;
  std::shared_ptr<ParsedMemoryEntries> version = take_exact_memory_entries(cache, std::move(*loaded), held);
  if (!version) return std::nullopt;
  const std::string now = now_iso8601();
  for (std::size_t at : found) change(version->entries[at], now);
  const records::MemoryEntry entry = version->entries[found.front()];
  std::string view(*category_view_file(entry.category));
  auto written = write_memory_entries_in_place(cache, std::move(version), found, held);
  if (!written) return Result<StoredMemory>(fail(written.error()));
  const std::vector<std::string_view> views = store_views_of(held.root(), {entry.category});
  if (auto regenerated = regenerate_memory_views(held.root(), (*written)->entries, views, held); !regenerated)
    return Result<StoredMemory>(fail(regenerated.error() + " (entry " + entry.id + " was stored)"));
  return store_done(app, action, entry, std::move(view));
}

// An update or archive of every entry of the id: in place when it can be done
// so, else on a loaded copy of the file, which is then rewritten whole.
Result<StoredMemory> store_change(const platform::AppHandlePtr& app, MemoryEntriesCache& cache, const MemoryLock& held,
                                  std::string_view entry_id, std::string_view action, const EntryChange& change) {
  if (auto done = store_change_in_place(app, cache, held, entry_id, action, change)) return std::move(*done);
  MemoryEntriesFile file = KORVANE_TRY(load_memory_entries_file(cache, held.root()));
  const auto found = KORVANE_TRY(store_find(file.entries, entry_id));
  std::string view = KORVANE_TRY(store_view_of(*found.front()));
  const std::string now = now_iso8601();
  for (records::MemoryEntry* each : found) change(*each, now);
  const records::MemoryEntry entry = *found.front();
  KORVANE_TRY(store_save(cache, held, std::move(file), entry.id));
  return store_done(app, action, entry, std::move(view));
}

}  // namespace

Result<StoredMemory> memory_store_update(const platform::AppHandlePtr& app, MemoryEntriesCache& cache,
                                         const MemoryLock& held, std::string_view entry_id,
                                         const MemoryChange& change) {
  return store_change(app, cache, held, entry_id, "update", [&](records::MemoryEntry& each, const std::string& now) {
    if (change.summary) each.summary = store_trimmed(*change.summary);
    if (change.body) each.content = store_trimmed(*change.body);
    if (change.importance) each.importance = clamp_importance(*change.importance);
    each.updated_at = now;
  });
}

Result<StoredMemory> memory_store_archive(const platform::AppHandlePtr& app, MemoryEntriesCache& cache,
                                          const MemoryLock& held, std::string_view entry_id) {
  return store_change(app, cache, held, entry_id, "archive", [](records::MemoryEntry& each, const std::string& now) {
    each.archived = true;
    each.updated_at = now;
  });
}

Result<StoredMemory> memory_store_supersede(const platform::AppHandlePtr& app, MemoryEntriesCache& cache,
                                            const MemoryLock& held, std::string_view old_entry_id,
                                            const MemoryText& text, std::string_view source_task_id) {
  MemoryEntriesFile file = KORVANE_TRY(load_memory_entries_file(cache, held.root()));
  const auto old_entries = KORVANE_TRY(store_find(file.entries, old_entry_id));
  std::string view = KORVANE_TRY(store_view_of(*old_entries.front()));
  records::MemoryEntry entry = store_new_entry(old_entries.front()->category, text, source_task_id);
  entry.supersedes = std::string(old_entry_id);
  for (records::MemoryEntry* old_entry : old_entries) {
    old_entry->archived = true;
    old_entry->superseded_by = entry.id;
    old_entry->updated_at = entry.created_at;
  }
  // The pointers are not used past this push, which may move the entries.
  file.entries.push_back(entry);
  KORVANE_TRY(store_save(cache, held, std::move(file), entry.id));
  return store_done(app, "supersede", entry, std::move(view));
}

Result<StoredMemory> memory_store_insert(const platform::AppHandlePtr& app, MemoryEntriesCache& cache,
                                         const std::filesystem::path& root, std::string_view category,
                                         const MemoryText& text, std::string_view source_task_id) {
  // An unknown category is refused before any file is read or locked.
  if (!category_view_file(category)) return fail(store_unknown_category(category));
  const MemoryLock held = KORVANE_TRY(lock_memory(root));
  return memory_store_insert(app, cache, held, category, text, source_task_id);
}

Result<StoredMemory> memory_store_update(const platform::AppHandlePtr& app, MemoryEntriesCache& cache,
                                         const std::filesystem::path& root, std::string_view entry_id,
                                         const MemoryChange& change) {
  const MemoryLock held = KORVANE_TRY(lock_memory(root));
  return memory_store_update(app, cache, held, entry_id, change);
}

Result<StoredMemory> memory_store_update(const platform::AppHandlePtr& app, MemoryEntriesCache& cache,
                                         const std::filesystem::path& root, std::string_view entry_id,
                                         const MemoryText& text) {
  return memory_store_update(app, cache, root, entry_id, MemoryChange{text.summary, text.body, text.importance});
}

Result<StoredMemory> memory_store_supersede(const platform::AppHandlePtr& app, MemoryEntriesCache& cache,
                                            const std::filesystem::path& root, std::string_view old_entry_id,
                                            const MemoryText& text, std::string_view source_task_id) {
  const MemoryLock held = KORVANE_TRY(lock_memory(root));
  return memory_store_supersede(app, cache, held, old_entry_id, text, source_task_id);
}

Result<StoredMemory> memory_store_archive(const platform::AppHandlePtr& app, MemoryEntriesCache& cache,
                                          const std::filesystem::path& root, std::string_view entry_id) {
  const MemoryLock held = KORVANE_TRY(lock_memory(root));
  return memory_store_archive(app, cache, held, entry_id);
}

namespace {

// The positions of the entries the listing shows, in memory_entry_order.
std::vector<std::size_t> listing_order(const std::vector<records::MemoryEntry>& entries, bool include_archived) {
  std::vector<std::size_t> shown;
  shown.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const records::MemoryEntry& entry = entries[i];
    if (entry.archived && !include_archived) continue;
    if (!category_view_file(entry.category) || !category_label(entry.category)) continue;
    shown.push_back(i);
  }
  // Sorted over positions: a store of a hundred thousand entries is neither
  // copied nor shuffled whole.
  std::stable_sort(shown.begin(), shown.end(),
                   [&](std::size_t a, std::size_t b) { return records::memory_entry_order(entries[a], entries[b]); });
  return shown;
}

// What follows an entry's own members in its listing element: `file`,
// `categoryLabel` and the closing brace.
std::string listing_tail(std::string_view file, std::string_view label) {
  return ",\"file\":" + to_compact_json(nlohmann::json(std::string(file))) +
         ",\"categoryLabel\":" + to_compact_json(nlohmann::json(std::string(label))) + "}";
}

// One listing element: the entry's members (its stored line when that is in
// the entry's own form, else the entry written anew), then the tail.
void append_listing_element(std::string& text, const records::MemoryEntry& entry, std::string_view stored_line,
                            std::string_view tail) {
  if (!stored_line.empty()) {
    text.append(stored_line.substr(0, stored_line.size() - 1));  // the closing brace: the tail follows
  } else {
    std::string written = records::serialize_memory_entry(entry);
    written.pop_back();
    text += written;
  }
  text += tail;
}

// The tails of the categories met so far; a listing meets nine at most.
class ListingTails {
 public:
  std::string_view of(std::string_view category) {
    for (const auto& [known, tail] : tails_)
      if (known == category) return tail;
    tails_.emplace_back(std::string(category), listing_tail(*category_view_file(category), *category_label(category)));
    return tails_.back().second;
  }

 private:
  std::vector<std::pair<std::string, std::string>> tails_;
};

}  // namespace

Result<std::vector<MemoryEntryListing>> memory_store_list(MemoryEntriesCache& cache, const std::filesystem::path& root,
                                                          bool include_archived) {
  const SharedMemoryEntries parsed = KORVANE_TRY(load_shared_memory_entries(cache, root));
  std::vector<MemoryEntryListing> listed;
  const std::vector<std::size_t> shown = listing_order(parsed->entries, include_archived);
  listed.reserve(shown.size());
  for (std::size_t i : shown) {
    const records::MemoryEntry& entry = parsed->entries[i];
    listed.push_back(
        {entry, std::string(*category_view_file(entry.category)), std::string(*category_label(entry.category))});
  }
  return listed;
}

Result<std::string> memory_store_listing_text(MemoryEntriesCache& cache, const std::filesystem::path& root,
                                              bool include_archived) {
  const SharedMemoryEntries parsed = KORVANE_TRY(load_shared_memory_entries(cache, root));
  const std::vector<std::size_t> shown = listing_order(parsed->entries, include_archived);
  std::string text = "[";
  // The stored lines and room for each element's two added members: the text
  // of many megabytes is made without growing.
  reserve_large_text(text, parsed->bytes.size() + shown.size() * 96 + 2);
  ListingTails tails;
  for (std::size_t i : shown) {
    if (text.size() > 1) text += ',';
    const MemoryLineSpan span = parsed->lines[i];
    const records::MemoryEntry& entry = parsed->entries[i];
    append_listing_element(text, entry, std::string_view(parsed->bytes).substr(span.offset, span.size),
                           tails.of(entry.category));
  }
  text += ']';
  return text;
}

namespace {

// Room for the listing's text: each entry's own texts and 512 bytes for its
// keys, dates and numbers. Room never touched costs no memory, while growing a
// text of many megabytes copies it whole; only text that needs escapes can
// still make it grow.
std::size_t listing_room(const std::vector<MemoryEntryListing>& listed) {
  std::size_t room = 2;
  for (const MemoryEntryListing& item : listed) {
    const records::MemoryEntry& entry = item.entry;
    room += 512 + entry.id.size() + entry.category.size() + entry.summary.size() + entry.content.size() +
            entry.source_task_id.size() + item.file.size() + item.category_label.size() +
            entry.supersedes.value_or(std::string()).size() + entry.superseded_by.value_or(std::string()).size();
  }
  return room;
}

}  // namespace

std::string memory_listing_json_text(const std::vector<MemoryEntryListing>& listed) {
  std::string text = "[";
  text.reserve(listing_room(listed));
  for (const MemoryEntryListing& item : listed) {
    if (text.size() > 1) text += ',';
    append_listing_element(text, item.entry, {}, listing_tail(item.file, item.category_label));
  }
  text += ']';
  return text;
}

void emit_memory_entries_changed(const platform::AppHandlePtr& app, std::string_view action, std::string_view id,
                                 std::string_view file) {
  if (!app) return;
  nlohmann::ordered_json payload;
  payload["action"] = std::string(action);
  payload["id"] = std::string(id);
  payload["file"] = std::string(file);
  std::string text = to_compact_json(payload);
  // The weak handle keeps a queued task from holding the shell alive.
  std::weak_ptr<platform::AppHandle> weak = app;
  auto scheduled = app->run_on_main_thread([weak, text = std::move(text)] {
    auto shell = weak.lock();
    if (!shell) return;
    if (auto emitted = shell->emit_to_all("memory:entries-changed", text); !emitted)
      logging::log_warn(kStoreWritesTarget, "[memory] entries-changed emit failed", {{"error", emitted.error()}});
  });
  if (!scheduled)
    logging::log_warn(kStoreWritesTarget, "[memory] failed to schedule entries-changed emit",
                      {{"error", scheduled.error()}});
}

}  // namespace korvane::memory

// Rendering and writing the five markdown views of the memory.
#include "store/memory/memory_views.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "base/atomic_file.h"
#include "base/large_text.h"
#include "base/read_text_file.h"
#include "store/memory/memory_categories.h"
#include "store/memory/memory_entries.h"
#include "store/memory/memory_metadata.h"
#include "store/memory/memory_store.h"

namespace korvane::memory {
namespace {

struct ViewsLayout {
  std::string_view file;
  std::string_view heading;
  std::vector<std::string_view> categories;
};

// The views' own order of categories (not the health report's).
const std::vector<ViewsLayout>& views_layouts() {
  static const std::vector<ViewsLayout> kLayouts{
      {"project-facts.md", "# Project Facts", {"tech-stack", "convention", "pattern"}},
      {"builder-preferences.md", "# Builder Preferences", {"preference", "correction"}},
      {"decisions.md", "# Past Decisions", {"decision"}},
      {"workflows.md", "# Proven Workflows", {"workflow"}},
      {"mistakes.md", "# Mistake Patterns", {"mistake", "anti-pattern"}},
  };
  return kLayouts;
}

// One view written beside the old one and renamed over it, so a crash never
// leaves half a view that would later look like a hand edit. The error is the
// bare cause: each caller names its own failure.
Result<void> views_write_file(const std::filesystem::path& root, std::string_view file, std::string_view text) {
  auto target = writable_memory_file(root, file);
  if (!target) return fail(target.error());
  std::error_code error;
  std::filesystem::create_directories(memory_folder(root), error);
  // The size first: a view of a large store is read back only when it may be unchanged.
  const auto size = std::filesystem::file_size(*target, error);
  if (!error && size == text.size()) {
    if (auto current = read_file_bytes(*target, {.max_bytes = file_limits::log}); current && *current == text)
      return {};
  }
  if (auto written = try_write_file_atomic(*target, text); !written) return fail(file_failure_cause(written.error()));
  return {};
}

}  // namespace

bool is_memory_view_file(std::string_view name) {
  return std::find(kMemoryViewFiles.begin(), kMemoryViewFiles.end(), name) != kMemoryViewFiles.end();
}

std::string memory_entry_line(const records::MemoryEntry& entry) {
  std::string_view content = entry.content;
  if (content.ends_with('.')) content.remove_suffix(1);
  // glibc prints the exact value of the float, rounded half to even: 0.25 gives 0.2.
  char importance[64];
  std::snprintf(importance, sizeof importance, "%.1f", static_cast<double>(entry.importance));
  std::string line = "- [" + entry.id + "] **" + entry.summary + "** -- ";
  line += content;
  line += ". [source: " + entry.source_task_id + ", importance: " + importance + "]";
  return line;
}

std::string render_memory_markdown(const std::vector<records::MemoryEntry>& entries, std::string_view file) {
  const auto& layouts = views_layouts();
  const auto layout = std::find_if(layouts.begin(), layouts.end(),
                                   [&](const ViewsLayout& candidate) { return candidate.file == file; });
  if (layout == layouts.end()) return "# Memory\n\n";
  // Each section's entries first, so the text is made in room of its full size:
  // a view of a large store is not copied over and over while it grows.
  std::vector<std::vector<const records::MemoryEntry*>> sections(layout->categories.size());
  std::size_t room = layout->heading.size() + 2;
  for (const auto& entry : entries) {
    if (entry.archived) continue;
    for (std::size_t at = 0; at < layout->categories.size(); ++at) {
      if (entry.category != layout->categories[at]) continue;
      sections[at].push_back(&entry);
      room += 64 + entry.id.size() + entry.summary.size() + entry.content.size() + entry.source_task_id.size();
    }
  }
  std::string text;
  reserve_large_text(text, room + 32 * layout->categories.size());
  text += layout->heading;
  text += "\n\n";
  for (std::size_t at = 0; at < layout->categories.size(); ++at) {
    text += "## ";
    text += *category_label(layout->categories[at]);
    text += "\n\n";
    std::vector<const records::MemoryEntry*>& shown = sections[at];
    std::stable_sort(shown.begin(), shown.end(), [](const records::MemoryEntry* a, const records::MemoryEntry* b) {
      return records::memory_entry_order(*a, *b);
    });
    for (const records::MemoryEntry* entry : shown) {
      text += memory_entry_line(*entry);
      text += '\n';
    }
    text += "\n";
  }
  return text;
}

std::vector<std::pair<std::string, std::string>> render_memory_views(const std::vector<records::MemoryEntry>& entries,
                                                                     const std::vector<std::string>& files) {
  std::vector<std::pair<std::string, std::string>> rendered;
  rendered.reserve(files.size());
  for (const std::string& file : files) rendered.emplace_back(file, render_memory_markdown(entries, file));
  return rendered;
}

Result<void> write_memory_view(const std::filesystem::path& root, std::string_view file, std::string_view text,
                               const MemoryLock& held) {
  KORVANE_TRY(views_write_file(root, file, text));
  record_emit_hash(root, file, text, held);
  return {};
}

Result<void> regenerate_memory_views(const std::filesystem::path& root,
                                     const std::vector<records::MemoryEntry>& entries, const MemoryLock& held,
                                     std::string_view failure) {
  return regenerate_memory_views(
      root, entries, std::vector<std::string_view>(kMemoryViewFiles.begin(), kMemoryViewFiles.end()), held, failure);
}

Result<void> regenerate_memory_views(const std::filesystem::path& root,
                                     const std::vector<records::MemoryEntry>& entries,
                                     const std::vector<std::string_view>& files, const MemoryLock& held,
                                     std::string_view failure) {
  std::vector<std::pair<std::string, std::string>> written;
  Result<void> outcome;
  for (std::string_view file : files) {
    std::string text = render_memory_markdown(entries, file);
    if (auto done = views_write_file(root, file, text); !done) {
      outcome = fail(std::string(failure) + " " + std::string(file) + ": " + done.error());
      break;
    }
    written.emplace_back(std::string(file), std::move(text));
  }
  // One save for all hashes; those of the views written before a failure are kept too.
  record_emit_hashes(root, written, held);
  return outcome;
}

Result<void> regenerate_memory_views_from_file(MemoryEntriesCache& cache, const std::filesystem::path& root) {
  const MemoryLock held = KORVANE_TRY(lock_memory(root));
  const std::vector<records::MemoryEntry> entries = KORVANE_TRY(load_memory_entry_records(cache, root));
  return regenerate_memory_views(root, entries, held);
}

}  // namespace korvane::memory

// Task folder services: stage order, slugs and the folder lookup.
#include "store/task_store/task_folder.h"

#include <system_error>

#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include "base/ascii_case.h"
#include "base/slug_cut.h"
#include "base/symbolic_links.h"
#include "records/task_id/task_id.h"
#include "store/state/state.h"

namespace korvane::task_store {
namespace {

// Creating the transliterator parses its rules, so each thread builds one once.
const icu::Transliterator* ascii_transliterator() {
  // A failed creation is kept as null for the life of the thread and not tried again. Titles then
  // go through untransliterated, and each character beyond ASCII ends up as "[?]".
  thread_local std::unique_ptr<icu::Transliterator> instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> made(
        icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  return instance.get();
}

std::string transliterate_to_ascii(std::string_view title) {
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(title.data(), static_cast<int32_t>(title.size())));
  if (const auto* transliterator = ascii_transliterator()) transliterator->transliterate(text);
  std::string out;
  out.reserve(static_cast<std::size_t>(text.length()));
  for (int32_t i = 0; i < text.length();) {
    UChar32 c = text.char32At(i);
    // Steps over a surrogate pair as one character, so an emoji gives one "[?]" and not two.
    i += U16_LENGTH(c);
    if (c >= 0 && c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out += "[?]";
    }
  }
  return out;
}

// Plain ranges, because std::isalnum depends on the locale and must not be given a negative char.
bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

int stage_index(std::string_view stage) {
  for (std::size_t i = 0; i < kStageOrder.size(); ++i) {
    if (kStageOrder[i] == stage) return static_cast<int>(i);
  }
  return -1;
}

std::string slugify_title(std::string_view title) {
  std::string ascii = transliterate_to_ascii(title);
  std::string slug;
  slug.reserve(ascii.size());
  for (char c : ascii) {
    c = ascii_lower(c);
    if (!is_ascii_alnum(c)) c = '-';
    // Skips leading hyphens and repeats, which also folds a "[?]" into a single hyphen: " Fix: API
    // v2!" becomes "fix-api-v2-". One trailing hyphen can still reach cut_slug.
    if (c == '-' && (slug.empty() || slug.back() == '-')) continue;
    slug.push_back(c);
  }
  return cut_slug(std::move(slug));
}

Result<std::string> next_stage(std::string_view stage) {
  int index = stage_index(stage);
  if (index < 0) return fail("Unknown stage: " + std::string(stage));
  // "review" has index 4 and yields "release" at 5; for "release" 5 + 1 reaches the size 6, and
  // reading on would pass the end of the array.
  if (index + 1 >= static_cast<int>(kStageOrder.size())) {
    return fail("Already at final stage: " + std::string(stage));
  }
  return std::string(kStageOrder[static_cast<std::size_t>(index) + 1]);
}

// The reference points into `state.stages`, so it must not be used after that map is replaced or
// the record is gone.
records::StageState& stage_state_mut(records::StateJson& state, std::string_view stage) {
  if (!state.stages) state.stages.emplace();
  auto found = state.stages->find(stage);
  if (found == state.stages->end()) {
    found = state.stages->emplace(std::string(stage), records::StageState{}).first;
  }
  return found->second;
}

std::optional<std::filesystem::path> linked_task_path(const std::filesystem::path& task_folder) {
  const std::filesystem::path tasks = task_folder.parent_path();
  const std::filesystem::path below = tasks.filename() / task_folder.filename();
  if (auto link = first_symbolic_link(tasks.parent_path(), below / "task.md")) return link;
  // Reached only when the walk to task.md met no link, so the part newly looked at here is
  // state.json.
  return first_symbolic_link(tasks.parent_path(), below / "state.json");
}

Result<void> refuse_linked_task(const std::filesystem::path& task_folder, std::string_view task_id) {
  if (auto link = linked_task_path(task_folder)) {
    return fail("Refused task " + std::string(task_id) + ": " + link->string() + " is a symbolic link");
  }
  return {};
}

Result<std::filesystem::path> existing_task_folder(state::AppState& state, std::string_view task_id) {
  // The order matters: the id is checked before it becomes part of a path, and links are refused
  // before the directory test, so a linked folder is reported as a link and not as missing.
  KORVANE_TRY(validate_task_id(task_id));
  auto tasks = KORVANE_TRY(state.tasks_dir());
  auto folder = tasks / std::string(task_id);
  KORVANE_TRY(refuse_linked_task(folder, task_id));
  std::error_code ec;
  // symlink_status does not follow a link, and with `ec` it does not throw. A folder whose status
  // cannot be read therefore counts as not found too.
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, ec))) {
    return fail("Task directory not found: " + std::string(task_id));
  }
  return folder;
}

}  // namespace korvane::task_store

// Backlog item files: ids, text form, one item read and written, the locked changes.
#include "pipeline/backlog/backlog_store.h"

#include <cerrno>
#include <charconv>
#include <system_error>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/read_text_file.h"
#include "base/slug_cut.h"
#include "base/symbolic_links.h"
#include "base/utf8.h"
#include "records/front_matter/front_matter_document.h"
#include "store/state/keyed_file_lock.h"
#include "store/state/state.h"
#include "store/store_paths/store_path.h"

namespace korvane::backlog {
namespace {

// Taken names skipped before a creation gives up; each one is a file that
// appeared between the folder's listing and the creation.
constexpr int kMintAttempts = 100;

bool is_lower_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Accepts a value only when the whole text is digits and fits 32 bits. from_chars stops at the
// first other character, so "12a" parses as 12 but fails the end comparison; "4294967296" fails as
// out of range. Leading zeros pass: "007" is 7.
std::optional<std::uint32_t> decimal(std::string_view digits) {
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

Result<std::filesystem::path> backlog_dir(state::AppState& state) {
  return KORVANE_TRY(state.korvane_dir()) / "backlog";
}

// The path is split at the parent so that the backlog folder's own name is part of the relative
// path handed to the check, not just the file's name.
Result<std::filesystem::path> writable_backlog_file(const std::filesystem::path& folder, std::string_view name) {
  return store_paths::writable_store_path(folder.parent_path(), folder.filename() / name);
}

std::optional<std::filesystem::path> readable_backlog_file(const std::filesystem::path& folder, std::string_view name) {
  return store_paths::readable_store_path(folder.parent_path(), folder.filename() / name);
}

// Works byte by byte, so each byte of a non-ASCII letter counts as a separator. "Fix: the
// Login-page bug!" becomes "fix-the-login-page-bug" and is then cut to "fix-the-login".
std::string backlog_slug(std::string_view text) {
  std::string slug;
  for (char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      slug += c;
    } else if (c >= 'A' && c <= 'Z') {
      slug += static_cast<char>(c - 'A' + 'a');
    } else if (!slug.empty() && slug.back() != '-') {
      slug += '-';
    }
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  std::size_t words = 0;
  for (std::size_t i = 0; i < slug.size(); ++i) {
    // The third "-" is the end of the third word; cutting there drops it and everything after it.
    if (slug[i] == '-' && ++words == 3) {
      slug.resize(i);
      break;
    }
  }
  // Three words may still be one pasted token of hundreds of letters.
  return cut_slug(std::move(slug));
}

std::uint32_t next_backlog_item_number(const std::filesystem::path& folder) {
  std::uint32_t largest = 0;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  // A folder that cannot be listed, such as one not yet created, counts as empty.
  if (error) return 1;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string name = it->path().filename().string();
    if (!is_valid_utf8(name) || !name.ends_with(".md")) continue;
    const std::string_view stem = std::string_view(name).substr(0, name.size() - 3);
    if (!stem.starts_with("bli-")) continue;
    // The stem starts with "bli-", so rfind always finds a hyphen. Numbers are compared as values
    // and across all slugs: "bli-fix-login-7.md" and "bli-a-12.md" lead to 13. A stem whose last
    // part is not a number is passed over.
    if (auto number = decimal(stem.substr(stem.rfind('-') + 1)); number && *number > largest) largest = *number;
  }
  return largest + 1;
}

// Reserves nothing: until a file with this id exists, another call can answer the same number.
// create_backlog_item_file picks its own number under the folder's lock instead.
std::string new_backlog_item_id(const std::filesystem::path& folder, std::string_view text) {
  return "bli-" + backlog_slug(text) + "-" + std::to_string(next_backlog_item_number(folder));
}

Result<std::string> parse_backlog_size(std::string_view text) {
  static constexpr std::string_view kSizes[] = {"xs", "s", "m", "l", "xl"};
  std::string size(trim_white_space(text));
  for (char& c : size)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (std::string_view known : kSizes)
    if (size == known) return size;
  return fail("Invalid backlog item size `" + std::string(text) + "`. Must be one of: xs, s, m, l, xl");
}

// Ids become file names, so this runs before a path is built from a caller's id; the allowed
// characters leave out slashes and dots.
Result<void> validate_backlog_item_id(std::string_view id) {
  if (id.empty()) return fail("Backlog item ID must not be empty");
  const std::string invalid = "Invalid backlog item ID: " + std::string(id);
  if (!id.starts_with("bli-")) return fail(invalid);
  for (char c : id) {
    if (!is_lower_alnum(c) && c != '-') return fail(invalid);
  }
  // Past "bli-" there must be another hyphen with a number after it. "bli-fix-login-12" leaves
  // "fix-login-12" and passes with 12; "bli-12" leaves "12", which has no hyphen, and is refused.
  const std::string_view rest = id.substr(4);
  const std::size_t last = rest.rfind('-');
  if (last == std::string_view::npos || !decimal(rest.substr(last + 1))) return fail(invalid);
  return {};
}

std::string render_backlog_item(const BacklogItem& item) {
  BacklogItem header = item;
  // The raw text is written once, as the body; clearing it on the copy keeps it out of the front
  // matter. The YAML ends with a line break, which puts the closing "---" on a line of its own.
  header.raw_text.clear();
  return "---\n" + backlog_item_yaml_string(header) + "---\n\n" + item.raw_text + "\n";
}

Result<BacklogItem> parse_backlog_item(std::string_view text) {
  const records::BacklogDocumentParts parts = KORVANE_TRY(records::split_backlog_document(text));
  auto item = backlog_item_from_yaml(parts.header);
  if (!item) return fail("Failed to parse backlog frontmatter: " + item.error());
  // The body wins over any rawText that the front matter holds.
  item->raw_text = std::string(parts.body);
  return item;
}

Result<BacklogItem> load_backlog_item(const std::filesystem::path& folder, std::string_view id) {
  KORVANE_TRY(validate_backlog_item_id(id));
  // Checked before the read, starting at the backlog folder itself, so a linked folder is refused
  // as well as a linked file.
  if (auto link = first_symbolic_link(folder.parent_path(), folder.filename() / (std::string(id) + ".md")))
    return fail("Failed to read backlog item " + std::string(id) + ": " + link->string() + " is a symbolic link");

  auto text = read_text_file(folder / (std::string(id) + ".md"));
  if (!text) return fail("Failed to read backlog item " + std::string(id) + ": " + text.error());
  BacklogItem item = KORVANE_TRY(parse_backlog_item(*text));
  // The file's name is the item's id: a copied file whose front matter still
  // names the original is its own item, and its writes never land on the original.
  item.id = std::string(id);
  return item;
}

// Takes no lock itself. A caller that writes back a loaded item must hold the file's lock from the
// load on, as update_backlog_item_checked does, or a change made in between is overwritten.
Result<void> store_backlog_item(const std::filesystem::path& folder, const BacklogItem& item) {
  const std::filesystem::path file = KORVANE_TRY(writable_backlog_file(folder, item.id + ".md"));
  auto written = try_write_file_atomic(file, render_backlog_item(item));
  if (!written) {
    return fail("Failed to write backlog item " + item.id + ": " + io_error_text(written.error().error_number));
  }
  return {};
}

Result<BacklogItem> update_backlog_item(const std::filesystem::path& folder, std::string_view id,
                                        const std::function<void(BacklogItem&)>& change) {
  return update_backlog_item_checked(folder, id, [&](BacklogItem& item) -> Result<void> {
    change(item);
    return {};
  });
}

// The load happens inside the lock, so `change` sees the latest stored state. It must leave
// item.id alone: the store names its file from that field, while the lock covers the file of `id`.
Result<BacklogItem> update_backlog_item_checked(const std::filesystem::path& folder, std::string_view id,
                                                const std::function<Result<void>(BacklogItem&)>& change) {
  KORVANE_TRY(validate_backlog_item_id(id));
  return state::with_guarded_path(folder / (std::string(id) + ".md"), [&]() -> Result<BacklogItem> {
    BacklogItem item = KORVANE_TRY(load_backlog_item(folder, id));
    KORVANE_TRY(change(item));
    KORVANE_TRY(store_backlog_item(folder, item));
    return item;
  });
}

Result<void> remove_backlog_item(const std::filesystem::path& folder, std::string_view id) {
  KORVANE_TRY(validate_backlog_item_id(id));
  const std::filesystem::path file = KORVANE_TRY(writable_backlog_file(folder, std::string(id) + ".md"));
  return state::with_guarded_path(file, [&]() -> Result<void> {
    std::error_code error;
    // remove answers false without an error when the file does not exist; that case is turned into
    // an error here so that the caller hears of it.
    if (!std::filesystem::remove(file, error) && !error)
      error = std::make_error_code(std::errc::no_such_file_or_directory);
    if (error) return fail("Failed to delete backlog item " + std::string(id) + ": " + io_error_text(error));
    return {};
  });
}

Result<std::string> create_backlog_item_file(const std::filesystem::path& folder, std::string_view text,
                                             BacklogItem& item, std::string_view write_error_prefix) {
  // The lock is on the folder, not on a file, because the number comes from the folder's listing
  // and the file's name is unknown until then. Listing and creation must both stay inside it.
  return state::with_guarded_path(folder, [&]() -> Result<std::string> {
    const std::string slug = backlog_slug(text);
    std::uint32_t number = next_backlog_item_number(folder);
    // The folder is listed once and the number then counts up with the attempts: if the listing
    // gives 13 and that name turns out to be taken, 14 is tried next.
    for (int attempt = 0; attempt < kMintAttempts; ++attempt, ++number) {
      // Set before rendering, since the front matter written to the file carries the id. After a
      // failure the item may still hold the last id tried.
      item.id = "bli-" + slug + "-" + std::to_string(number);
      const std::filesystem::path file = KORVANE_TRY(writable_backlog_file(folder, item.id + ".md"));
      auto created = try_create_file_atomic(file, render_backlog_item(item));
      if (created) return item.id;
      const FileFailure& failure = created.error();
      // Only EEXIST from the rename step means that the name is taken and the next number is worth
      // trying. Any other failure, such as a full disk, would meet the next number too, so it ends
      // the creation at once.
      if (failure.step != FileStep::rename || failure.error_number != EEXIST)
        return fail(std::string(write_error_prefix) + io_error_text(failure.error_number));
    }
    return fail(std::string(write_error_prefix) + io_error_text(EEXIST));
  });
}

}  // namespace korvane::backlog

// parse_legacy_memory_markdown: sections, entry blocks and their trailers.
#include "store/memory/memory_migration_parser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "base/ascii_case.h"
#include "base/ids.h"
#include "base/text_lines.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "store/memory/memory_categories.h"

namespace korvane::memory {
namespace {

// Turns the markdown bullets of a memory view into entries. The line loop in
// parse_memory_view_lines tracks the category set by the last heading and gathers each bullet with
// its following lines into a block; migration_read_block then takes the block apart from left to
// right into tag, bold summary, content and trailers. A block without a bold summary is dropped
// without an error. split_memory_trailer shares the trailer reader but works on a single text and
// looks just at its end. Nothing here keeps state between calls.
constexpr std::string_view kMigrationEmDash = "\u2014";

struct MigrationHeading {
  std::string_view text;
  std::string_view category;
};

// The texts must be lower case, since they are compared with a lowered heading; both spellings of
// anti-patterns lead to one category.
constexpr std::array<MigrationHeading, 10> kMigrationHeadings{{
    {"patterns", "pattern"},
    {"mistakes", "mistake"},
    {"decisions", "decision"},
    {"workflows", "workflow"},
    {"tech stack", "tech-stack"},
    {"conventions", "convention"},
    {"preferences", "preference"},
    {"corrections", "correction"},
    {"anti-patterns", "anti-pattern"},
    {"anti patterns", "anti-pattern"},
}};

std::string_view migration_default_category(std::string_view file_name) {
  if (file_name == "mistakes.md") return "mistake";
  if (file_name == "decisions.md") return "decision";
  if (file_name == "workflows.md") return "workflow";
  if (file_name == "builder-preferences.md") return "preference";
  return "pattern";
}

std::string_view migration_trim_start(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto decoded = decode_utf8_char(text, pos);
    if (!decoded || !is_white_space(decoded->code_point)) break;
    pos += decoded->length;
  }
  return text.substr(pos);
}

// Trailing white space and full stops, in any mix, are not part of the content.
std::string_view migration_trim_end_stops(std::string_view text) {
  std::vector<std::pair<std::size_t, bool>> chars;  // start, whether it goes at the end
  for (std::size_t pos = 0; pos < text.size();) {
    auto decoded = decode_utf8_char(text, pos);
    // An undecodable byte counts as one kept character, so the loop still advances. The pass runs
    // forward to find where characters start; the trimming then pops from the back: "done. ."
    // becomes "done".
    const std::size_t length = decoded ? decoded->length : 1;
    chars.emplace_back(pos, decoded && (decoded->code_point == U'.' || is_white_space(decoded->code_point)));
    pos += length;
  }
  std::size_t end = text.size();
  while (!chars.empty() && chars.back().second) {
    end = chars.back().first;
    chars.pop_back();
  }
  return text.substr(0, end);
}

// A "--" or an em dash between summary and content, and the white space after it.
std::string_view migration_drop_dash(std::string_view text) {
  if (text.starts_with("--")) return migration_trim_start(text.substr(2));
  if (text.starts_with(kMigrationEmDash)) return migration_trim_start(text.substr(kMigrationEmDash.size()));
  return text;
}

// A "### " line does not match, as its third character is not a space, and so is treated like
// ordinary text.
bool migration_is_heading(std::string_view line) { return line.size() >= 3 && line.starts_with("## "); }

bool migration_is_entry_line(std::string_view line) {
  if (line.size() < 4) return false;
  if (line.starts_with("- **")) return true;
  if (!line.starts_with("- [")) return false;
  // Accepts a tagged bullet such as "- [id] **Title**"; the search starts after the bracket at
  // index 2.
  const std::size_t close = line.find(']', 3);
  return close != std::string_view::npos && migration_trim_start(line.substr(close + 1)).starts_with("**");
}

// The importance as a number: a decimal or exponent form with an optional sign,
// "inf" and "infinity" too; a value too large for a float is infinite, one too
// small is zero. NaN is no importance.
std::optional<float> migration_parse_number(std::string_view text) {
  // from_chars takes no leading plus, so one is removed here and a second is refused.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.starts_with('+')) return std::nullopt;
  float value = 0.0f;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Text left over, as in "0.5x", refuses the whole value. Input with no number at all stops here
  // as well, since end then stays at the start.
  if (end != text.data() + text.size()) return std::nullopt;
  // from_chars leaves value unchanged on a range error, so the exponent's sign tells the
  // direction: "1e-60" gives 0, "1e60" infinity and "-1e60" minus infinity.
  if (error == std::errc::result_out_of_range) {
    const std::size_t exponent = text.find_first_of("eE");
    const bool tiny = exponent != std::string_view::npos && exponent + 1 < text.size() && text[exponent + 1] == '-';
    if (tiny) return 0.0f;
    return text.starts_with('-') ? -INFINITY : INFINITY;
  }
  if (error != std::errc() || std::isnan(value)) return std::nullopt;
  return value;
}

struct MigrationTrailer {
  std::string source;
  float importance;
};

// The text between "[" and "]" of a "[source: <task>, importance: <number>]" trailer.
std::optional<MigrationTrailer> migration_read_trailer(std::string_view inner) {
  inner = trim_white_space(inner);
  if (!inner.starts_with("source:")) return std::nullopt;
  inner.remove_prefix(7);
  const std::size_t comma = inner.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::string_view source = trim_white_space(inner.substr(0, comma));
  std::string_view importance = trim_white_space(inner.substr(comma + 1));
  if (!importance.starts_with("importance:")) return std::nullopt;
  importance.remove_prefix(11);
  const auto number = migration_parse_number(trim_white_space(importance));
  if (!number || source.empty()) return std::nullopt;
  // The clamp also brings infinities into range: "inf" becomes 1 and "-inf" 0.
  return MigrationTrailer{std::string(source), std::clamp(*number, 0.0f, 1.0f)};
}

std::optional<MemoryViewLine> migration_read_block(std::string_view block, std::string_view category) {
  std::string_view text = migration_trim_start(block);
  if (text.starts_with("- ")) text.remove_prefix(2);
  std::optional<std::string> tagged_id;
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']');
    if (close != std::string_view::npos) {
      const std::string_view tag = trim_white_space(text.substr(1, close - 1));
      if (!tag.empty()) tagged_id = std::string(tag);
      text = migration_trim_start(text.substr(close + 1));
    }
  }
  if (!text.starts_with("**")) return std::nullopt;
  const std::size_t bold_end = text.find("**", 2);
  if (bold_end == std::string_view::npos) return std::nullopt;
  const std::string_view summary = trim_white_space(text.substr(2, bold_end - 2));

  std::string_view rest = migration_drop_dash(migration_trim_start(text.substr(bold_end + 2)));
  if (rest.starts_with("**")) {
    const std::size_t again_end = rest.find("**", 2);
    // Drops a title repeated in the content, but just when it is the same text: "**A** -- **A** --
    // b" leaves "b".
    if (again_end != std::string_view::npos && trim_white_space(rest.substr(2, again_end - 2)) == summary)
      rest = migration_drop_dash(migration_trim_start(rest.substr(again_end + 2)));
  }

  std::string content;
  std::optional<MigrationTrailer> trailer;
  for (std::size_t pos = 0; pos < rest.size();) {
    // Trailers are cut out wherever they stand, the last one read wins, and one that does not
    // parse is copied as text. With one stop and one space taken too, "Use X. [source: t1,
    // importance: 0.8]. More." leaves "Use X. More." before the end is trimmed.
    if (rest.substr(pos).starts_with("[source:")) {
      const std::size_t close = rest.find(']', pos);
      if (close != std::string_view::npos) {
        if (auto read = migration_read_trailer(rest.substr(pos + 1, close - pos - 1))) {
          trailer = std::move(read);
          pos = close + 1;
          if (pos < rest.size() && rest[pos] == '.') ++pos;
          if (pos < rest.size() && rest[pos] == ' ') ++pos;
          continue;
        }
      }
    }
    content.push_back(rest[pos]);
    ++pos;
  }

  const std::string now = now_iso8601();
  records::MemoryEntry entry;
  entry.id = new_ulid();
  entry.category = std::string(category);
  entry.summary = std::string(summary);
  entry.content = std::string(trim_white_space(migration_trim_end_stops(content)));
  // Without a trailer the defaults stand in; the flag returned below lets a caller tell them from
  // values that were read.
  entry.importance = trailer ? trailer->importance : 0.5f;
  entry.source_task_id = trailer ? trailer->source : std::string("migrated");
  entry.created_at = now;
  entry.updated_at = now;
  return MemoryViewLine{std::move(entry), std::move(tagged_id), trailer.has_value()};
}

// Needs a line that passed migration_is_heading, since it cuts three characters. A known heading
// counts just when its category belongs in this file; otherwise the file's default applies, not
// the previous section's category.
std::string_view migration_heading_category(std::string_view line, std::string_view file_name) {
  const std::string heading = ascii_lower(trim_white_space(line.substr(3)));
  for (const auto& [text, category] : kMigrationHeadings) {
    if (text != heading) continue;
    if (category_view_file(category) == file_name) return category;
    break;
  }
  return migration_default_category(file_name);
}

}  // namespace

// Splits off a trailer at the very end: "Use X. [source: t1, importance: 0.8]." gives "Use X.",
// "t1" and 0.8. Without a readable one the text comes back less its trailing white space, with
// leading white space kept.
MemoryTrailerSplit split_memory_trailer(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  const std::string_view whole =
      text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
  std::string_view closing = trimmed;
  if (closing.ends_with('.')) closing.remove_suffix(1);
  const std::size_t open = closing.rfind("[source:");
  if (!closing.ends_with(']') || open == std::string_view::npos) return {whole, std::nullopt, std::nullopt};
  auto trailer = migration_read_trailer(closing.substr(open + 1, closing.size() - open - 2));
  if (!trailer) return {whole, std::nullopt, std::nullopt};
  std::string_view before = whole.substr(0, static_cast<std::size_t>(closing.data() - whole.data()) + open);
  const std::string_view before_trimmed = trim_white_space(before);
  before = before.substr(0, before_trimmed.empty() ? 0
                                                   : static_cast<std::size_t>(before_trimmed.data() - before.data()) +
                                                         before_trimmed.size());
  return {before, std::move(trailer->source), trailer->importance};
}

// Narrower than the parser's own test: a tagged "- [id] **" bullet does not count here.
bool is_legacy_bullet_line(std::string_view line) { return line.starts_with("- **"); }

// Drops the tag and the trailer flag, so each entry keeps the fresh id it was given.
std::vector<records::MemoryEntry> parse_legacy_memory_markdown(std::string_view file_name, std::string_view text) {
  std::vector<records::MemoryEntry> entries;
  for (MemoryViewLine& line : parse_memory_view_lines(file_name, text)) entries.push_back(std::move(line.entry));
  return entries;
}

std::vector<MemoryViewLine> parse_memory_view_lines(std::string_view file_name, std::string_view text) {
  std::vector<MemoryViewLine> entries;
  // Bullets above the first heading take this.
  std::string_view category = migration_default_category(file_name);
  const std::vector<std::string_view> lines = split_lines(text);
  for (std::size_t at = 0; at < lines.size();) {
    if (migration_is_heading(lines[at])) {
      category = migration_heading_category(lines[at], file_name);
      ++at;
      continue;
    }
    if (!migration_is_entry_line(lines[at])) {
      ++at;
      continue;
    }
    std::string block(lines[at]);
    std::size_t next = at + 1;
    // Blank lines and indented bullets are joined to the block, so the closing "**" may stand on a
    // later line.
    for (; next < lines.size() && !migration_is_heading(lines[next]) && !migration_is_entry_line(lines[next]); ++next) {
      block += "\n";
      block += lines[next];
    }
    if (auto entry = migration_read_block(block, category)) entries.push_back(std::move(*entry));
    at = next;
  }
  return entries;
}

}  // namespace korvane::memory

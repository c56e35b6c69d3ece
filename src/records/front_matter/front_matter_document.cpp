// The cutting rules of the documents with a YAML header.
#include "records/front_matter/front_matter_document.h"

#include <algorithm>

#include "base/utf8.h"

namespace korvane::records {

namespace {

// Cuts documents with a YAML header into views of the caller's text, without reading the YAML. The
// two document splitters, the value lookup and the lens cut each find the opening by their own
// rule, then rely on split_frontmatter for the end of the header. Apart from frontmatter_value,
// which copies its result, what they return points into the input, so that text must outlive it.
constexpr std::string_view kHyphens = "---";

// Without the White_Space characters at its start (stops at bytes that are not UTF-8).
std::string_view trim_start(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = decode_utf8_char(text, i);
    if (!c || !is_white_space(c->code_point)) break;
    i += c->length;
  }
  return text.substr(i);
}

std::string_view trim_both(std::string_view text) {
  text = trim_start(text);
  // Walk back over whole characters: find the end of the last non-white character.
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = decode_utf8_char(text, i);
    // A byte that does not decode counts as one non-white character, so the loop still advances
    // and the byte is kept.
    const std::size_t length = c ? c->length : 1;
    // Inner blanks survive because a later character moves the end past them: "a b " gives 1, then
    // 3, and stays at 3. All-white text leaves 0.
    if (!c || !is_white_space(c->code_point)) end = i + length;
    i += length;
  }
  return text.substr(0, end);
}

// The text after the first line feed, or nothing when there is none.
std::string_view after_first_line_feed(std::string_view text) {
  const auto at = text.find('\n');
  return at == std::string_view::npos ? std::string_view{} : text.substr(at + 1);
}

}  // namespace

std::optional<FrontmatterSplit> split_frontmatter(std::string_view text) {
  const auto at = text.find("\n---");
  if (at == std::string_view::npos) return std::nullopt;
  // The 4 is the length of "\n---". From "\na: 1\n---\nHi" come the header "\na: 1" and the rest
  // "\nHi".
  return FrontmatterSplit{text.substr(0, at), text.substr(at + 4)};
}

Result<TaskDocumentParts> split_task_document(std::string_view text) {
  text = trim_start(text);
  if (!text.starts_with(kHyphens)) return fail(std::string(kTaskOpenMissing));
  const auto split = split_frontmatter(text.substr(kHyphens.size()));
  if (!split) return fail(std::string(kTaskCloseMissing));
  const std::string_view rest = split->rest;
  // When the rest is empty or holds nothing but line breaks the search gives npos; the minimum
  // turns that into the size, since substr(npos) would throw.
  const std::size_t breaks = std::min(rest.find_first_not_of("\r\n"), rest.size());
  return TaskDocumentParts{split->header, rest.substr(0, breaks), rest.substr(breaks)};
}

Result<BacklogDocumentParts> split_backlog_document(std::string_view text) {
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::size_t opening = 0;
  if (text.starts_with("---\n")) {
    opening = 4;
  } else if (text.starts_with("---\r\n")) {
    // The carriage return is counted in, so the header starts with its first real line under
    // either line ending.
    opening = 5;
  } else {
    return fail(std::string(kBacklogOpenMissing));
  }
  const auto split = split_frontmatter(text.substr(opening));
  if (!split) return fail(std::string(kBacklogCloseMissing));
  // Whatever else stands on the closing line is dropped, a carriage return included. If no line
  // feed follows the hyphens, the body is empty.
  std::string_view body = after_first_line_feed(split->rest);
  while (body.starts_with('\n')) body.remove_prefix(1);
  while (body.ends_with('\n')) body.remove_suffix(1);
  return BacklogDocumentParts{split->header, body};
}

std::optional<std::string> frontmatter_value(std::string_view document, std::string_view key) {
  const std::string_view text = trim_start(document);
  if (!text.starts_with(kHyphens)) return std::nullopt;
  const auto split = split_frontmatter(text.substr(kHyphens.size()));
  if (!split) return std::nullopt;
  std::string_view header = split->header;
  for (;;) {
    const auto end = header.find('\n');
    // On the last line `end` is npos and substr takes all that is left, so that line is tested
    // before the loop gives up.
    std::string_view line = header.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_both(line);
    if (line.size() >= key.size() && line.starts_with(key)) {
      const std::string_view value = trim_both(line.substr(key.size()));
      // The first matching line decides: an empty value ends the search, even if a later line has
      // the same key.
      if (value.empty()) return std::nullopt;
      return std::string(value);
    }
    if (end == std::string_view::npos) return std::nullopt;
    header.remove_prefix(end + 1);
  }
}

std::optional<std::string_view> lens_head(std::string_view document) {
  std::string_view body = trim_start(document);
  if (body.size() >= 3 && body.starts_with(kHyphens)) {
    // Without closing hyphens the body stays the whole text, opening hyphens included.
    if (const auto split = split_frontmatter(body.substr(kHyphens.size()))) {
      body = trim_start(after_first_line_feed(split->rest));
    }
  }
  body = trim_both(body);
  if (body.empty()) return std::nullopt;
  return body;
}

}  // namespace korvane::records

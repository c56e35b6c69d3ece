// Path-like words of a shell command.
#include "agents/guards/shell_path_tokens.h"

#include "base/utf8.h"

namespace korvane::guards {

namespace {

// Because "=" separates, "--file=/x/a" becomes "--file", dropped as an option, and "/x/a", which
// is judged. In the same way "2>/x/a" yields "/x/a".
bool is_separator_char(char32_t c) {
  switch (c) {
    case '&':
    case '(':
    case ')':
    case ';':
    case '<':
    case '=':
    case '>':
    case '`':
    case '|': return true;
    default: return is_white_space(c);
  }
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool looks_like_drive_path(std::string_view word) {
  return word.size() >= 3 && is_ascii_letter(word[0]) && word[1] == ':' && (word[2] == '\\' || word[2] == '/');
}

// Only a whole segment counts: "a/../b" matches, "a..b" does not. Both slashes split, so the
// drive-letter style of path is covered too.
bool has_parent_segment(std::string_view word) {
  std::size_t pos = 0;
  // The bound includes word.size(), since a word ending in a separator has one last empty segment
  // there, and substr accepts that position. The last segment sets pos to size + 1, which ends the
  // loop.
  while (pos <= word.size()) {
    std::size_t end = word.find_first_of("\\/", pos);
    if (end == std::string_view::npos) end = word.size();
    if (word.substr(pos, end - pos) == "..") return true;
    pos = end + 1;
  }
  return false;
}

// Removes every quote character at either end, paired or not; a piece made only of quotes gives an
// empty view.
std::string_view strip_quotes(std::string_view piece) {
  const std::size_t first = piece.find_first_not_of("'\"");
  if (first == std::string_view::npos) return {};
  const std::size_t last = piece.find_last_not_of("'\"");
  return piece.substr(first, last - first + 1);
}

// The exclusions come first, so a URL containing "/../" is dropped before the segment test. A
// plain relative name such as src/a.c is not kept.
bool is_path_word(std::string_view word) {
  if (word.empty() || word.starts_with('-') || word.find("://") != std::string_view::npos) {
    return false;
  }
  if (word.starts_with('/') || looks_like_drive_path(word)) return true;
  return has_parent_segment(word);
}

// The command from `begin` up to the next white space.
std::string_view up_to_white_space(std::string_view command, std::size_t begin) {
  std::size_t pos = begin;
  while (pos < command.size()) {
    auto decoded = decode_utf8_char(command, pos);
    if (decoded && is_white_space(decoded->code_point)) break;
    // A byte that does not decode counts as one, so the loop always moves forward.
    pos += decoded ? decoded->length : 1;
  }
  return command.substr(begin, pos - begin);
}

}  // namespace

std::optional<std::string_view> shell_expansion(std::string_view command) {
  // A piece, quotes stripped, that the shell would read as a home folder.
  auto tilde_word = [&](std::size_t begin, std::size_t end) -> std::optional<std::string_view> {
    if (end <= begin) return std::nullopt;
    const std::string_view word = strip_quotes(command.substr(begin, end - begin));
    if (word.starts_with('~')) return word;
    return std::nullopt;
  };
  std::size_t piece_begin = 0;
  std::size_t pos = 0;
  while (pos < command.size()) {
    if (command[pos] == '$' || command[pos] == '`') {
      // The piece before the sign stands earlier in the command, so a "~" at its start is reported
      // in place of the sign.
      if (auto word = tilde_word(piece_begin, pos)) return word;
      // The view ends at white space, not at the other separators: "$(cat a)" gives "$(cat".
      return up_to_white_space(command, pos);
    }
    auto decoded = decode_utf8_char(command, pos);
    const std::size_t length = decoded ? decoded->length : 1;
    if (decoded && is_separator_char(decoded->code_point)) {
      if (auto word = tilde_word(piece_begin, pos)) return word;
      // Uses the decoded length because a Unicode space can take several bytes; U+3000 takes
      // three.
      piece_begin = pos + length;
    }
    pos += length;
  }
  // No separator follows the last piece, so it is tested here.
  return tilde_word(piece_begin, command.size());
}

// For the command cat "/x/a" ../b src/c the result is /x/a and ../b. The views need the command's
// text to outlive them.
std::vector<std::string_view> shell_path_tokens(std::string_view command) {
  std::vector<std::string_view> words;
  auto take_piece = [&](std::size_t begin, std::size_t end) {
    // Adjacent separators, as in "&&", leave an empty piece between them.
    if (end <= begin) return;
    std::string_view word = strip_quotes(command.substr(begin, end - begin));
    if (is_path_word(word)) words.push_back(word);
  };
  std::size_t piece_begin = 0;
  std::size_t pos = 0;
  while (pos < command.size()) {
    auto decoded = decode_utf8_char(command, pos);
    // A byte that is not UTF-8 is part of a word, never a separator.
    const std::size_t length = decoded ? decoded->length : 1;
    if (decoded && is_separator_char(decoded->code_point)) {
      take_piece(piece_begin, pos);
      piece_begin = pos + length;
    }
    pos += length;
  }
  // Without this call the last word would be lost, which in "cat /x/a" is the only path.
  take_piece(piece_begin, command.size());
  return words;
}

}  // namespace korvane::guards

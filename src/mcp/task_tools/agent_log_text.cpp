// An agent terminal log made readable.
#include "mcp/task_tools/agent_log_text.h"

#include <vector>

namespace korvane::mcp {
namespace {

constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string clean_agent_log(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c == '\r') {
      ++i;
      continue;
    }
    if (c != kEsc) {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 >= n) break;  // a final lone ESC
    const char kind = text[i + 1];
    i += 2;
    if (kind == '[') {
      while (i < n && !is_ascii_letter(text[i])) ++i;
      if (i < n) ++i;
    } else if (kind == ']') {
      while (i < n) {
        if (text[i] == kBel) {
          ++i;
          break;
        }
        if (text[i] == kEsc) {
          // ESC "\" ends the command with both dropped; any other character
          // after the ESC ends it too and is read as text again.
          if (i + 1 < n && text[i + 1] == '\\') {
            i += 2;
          } else {
            ++i;
          }
          break;
        }
        ++i;
      }
    }
    // Any other ESC pair is dropped whole.
  }
  return out;
}

std::string tail_agent_log(std::string_view text, std::optional<std::int64_t> lines) {
  if (!lines) return std::string(text);
  const auto wanted = static_cast<std::uint64_t>(*lines);
  // Lines as line feeds end them: a final line feed starts no further line.
  std::vector<std::string_view> pieces;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) {
      pieces.push_back(text.substr(from));
      break;
    }
    pieces.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  const std::size_t keep = wanted < pieces.size() ? static_cast<std::size_t>(wanted) : pieces.size();
  std::string out;
  for (std::size_t k = pieces.size() - keep; k < pieces.size(); ++k) {
    if (k != pieces.size() - keep) out.push_back('\n');
    out.append(pieces[k]);
  }
  return out;
}

std::size_t count_log_lines(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t count = 0;
  for (char c : text) count += c == '\n';
  if (text.back() != '\n') ++count;
  return count;
}

}  // namespace korvane::mcp

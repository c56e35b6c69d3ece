// Glob compilation: "{...}" groups are expanded into whole alternatives first,
// then each alternative becomes a token sequence matched with memoised
// backtracking, so no pattern can take more than (tokens x path length) steps.
#include "git/gitignore/glob.h"

#include <cstdint>
#include <optional>

#include "base/utf8.h"

namespace korvane::gitignore {
namespace {

using Token = Glob::Token;
using Kind = Glob::Token::Kind;

constexpr std::size_t kMaxAlternatives = 1024;

// Bytes of the character starting at `pos` (one for bytes that are not UTF-8).
std::size_t char_length(std::string_view text, std::size_t pos) {
  auto decoded = decode_utf8_char(text, pos);
  return decoded ? decoded->length : 1;
}

char32_t char_at(std::string_view text, std::size_t pos) {
  auto decoded = decode_utf8_char(text, pos);
  return decoded ? decoded->code_point : static_cast<unsigned char>(text[pos]);
}

// Index just past the "]" of the class opening at `open`; none when unclosed.
std::optional<std::size_t> class_end(std::string_view pattern, std::size_t open) {
  std::size_t i = open + 1;
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) ++i;
  if (i < pattern.size() && pattern[i] == ']') ++i;
  for (; i < pattern.size(); ++i) {
    if (pattern[i] == ']') return i + 1;
  }
  return std::nullopt;
}

// Every alternative the pattern's "{a,b}" groups stand for, in order.
Result<std::vector<std::string>> expand_groups(std::string_view pattern) {
  std::vector<std::string> done{""};
  std::vector<std::string> group;  // alternatives of the open group
  bool in_group = false;
  auto append = [&](std::string_view piece) {
    if (in_group) {
      group.back().append(piece);
    } else {
      for (auto& alternative : done) alternative.append(piece);
    }
  };
  for (std::size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    if (c == '\\') {
      if (i + 1 >= pattern.size()) return fail("dangling '\\'");
      const std::size_t length = 1 + char_length(pattern, i + 1);
      append(pattern.substr(i, length));
      i += length;
    } else if (c == '[') {
      auto end = class_end(pattern, i);
      if (!end) return fail("unclosed character class; missing ']'");
      append(pattern.substr(i, *end - i));
      i = *end;
    } else if (c == '{') {
      if (in_group) return fail("nested alternate groups are not allowed");
      in_group = true;
      group.assign(1, "");
      ++i;
    } else if (c == '}') {
      if (!in_group) return fail("unopened alternate group; missing '{'");
      in_group = false;
      std::vector<std::string> next;
      for (const auto& head : done) {
        for (const auto& tail : group) next.push_back(head + tail);
      }
      if (next.size() > kMaxAlternatives) return fail("too many alternatives");
      done = std::move(next);
      ++i;
    } else if (c == ',' && in_group) {
      group.emplace_back();
      ++i;
    } else {
      append(pattern.substr(i, 1));
      ++i;
    }
  }
  if (in_group) return fail("unclosed alternate group; missing '}'");
  return done;
}

Result<Token> parse_class(std::string_view body) {
  Token token;
  token.kind = Kind::char_class;
  std::size_t i = 0;
  if (i < body.size() && (body[i] == '!' || body[i] == '^')) {
    token.negated = true;
    ++i;
  }
  while (i < body.size()) {
    const char32_t low = char_at(body, i);
    std::size_t next = i + char_length(body, i);
    char32_t high = low;
    if (next + 1 < body.size() && body[next] == '-') {
      high = char_at(body, next + 1);
      next = next + 1 + char_length(body, next + 1);
      if (high < low) {
        std::string message = "invalid range; '";
        append_utf8(message, low);
        message += "' > '";
        append_utf8(message, high);
        message += "'";
        return fail(message);
      }
    }
    token.ranges.emplace_back(low, high);
    i = next;
  }
  return token;
}

void push_literal(Glob::Sequence& tokens, std::string_view bytes) {
  if (tokens.empty() || tokens.back().kind != Kind::literal) tokens.push_back(Token{});
  tokens.back().literal.append(bytes);
}

// Drops the "/" just written before a "**" that absorbs it.
void pop_separator(Glob::Sequence& tokens) {
  if (tokens.empty() || tokens.back().kind != Kind::literal) return;
  tokens.back().literal.pop_back();
  if (tokens.back().literal.empty()) tokens.pop_back();
}

bool ends_recursive(const Glob::Sequence& tokens) {
  if (tokens.empty()) return false;
  const Kind kind = tokens.back().kind;
  return kind == Kind::recursive_prefix || kind == Kind::recursive_middle || kind == Kind::recursive_suffix;
}

Result<Glob::Sequence> compile_alternative(std::string_view pattern) {
  Glob::Sequence tokens;
  for (std::size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    if (c == '\\') {
      const std::size_t length = char_length(pattern, i + 1);
      push_literal(tokens, pattern.substr(i + 1, length));
      i += 1 + length;
    } else if (c == '?') {
      tokens.push_back(Token{.kind = Kind::any_char});
      ++i;
    } else if (c == '[') {
      const std::size_t end = *class_end(pattern, i);
      tokens.push_back(KORVANE_TRY(parse_class(pattern.substr(i + 1, end - i - 2))));
      i = end;
    } else if (c == '*' && i + 1 < pattern.size() && pattern[i + 1] == '*') {
      const bool at_start = i == 0;
      const bool after_separator = i > 0 && pattern[i - 1] == '/';
      const std::size_t after = i + 2;
      const bool at_end = after == pattern.size();
      const bool before_separator = !at_end && pattern[after] == '/';
      i = after;
      if (at_start && at_end) {
        tokens.push_back(Token{.kind = Kind::match_all});
      } else if (at_start && before_separator) {
        tokens.push_back(Token{.kind = Kind::recursive_prefix});
        ++i;
      } else if (after_separator && (at_end || before_separator)) {
        if (ends_recursive(tokens)) {
          if (before_separator) ++i;
          continue;
        }
        pop_separator(tokens);
        if (at_end) {
          tokens.push_back(Token{.kind = Kind::recursive_suffix});
        } else {
          tokens.push_back(Token{.kind = Kind::recursive_middle});
          ++i;
        }
      } else {
        tokens.push_back(Token{.kind = Kind::star});
      }
    } else if (c == '*') {
      tokens.push_back(Token{.kind = Kind::star});
      ++i;
    } else {
      push_literal(tokens, pattern.substr(i, 1));
      ++i;
    }
  }
  return tokens;
}

class SequenceMatcher {
 public:
  SequenceMatcher(const Glob::Sequence& tokens, std::string_view path)
      : tokens_(tokens), path_(path), memo_((tokens.size() + 1) * (path.size() + 1), kUnknown) {}

  bool match(std::size_t ti, std::size_t pos) {
    if (ti == tokens_.size()) return pos == path_.size();
    auto& known = memo_[ti * (path_.size() + 1) + pos];
    if (known == kUnknown) known = step(ti, pos) ? kYes : kNo;
    return known == kYes;
  }

 private:
  static constexpr std::int8_t kUnknown = -1, kNo = 0, kYes = 1;

  bool at_separator(std::size_t pos) const { return pos < path_.size() && path_[pos] == '/'; }

  // Tries every position after a "/" from `from` on, and `from` itself when asked.
  bool match_after_separators(std::size_t ti, std::size_t from, bool include_from) {
    if (include_from && match(ti, from)) return true;
    for (std::size_t j = from + 1; j <= path_.size(); ++j) {
      if (path_[j - 1] == '/' && match(ti, j)) return true;
    }
    return false;
  }

  bool step(std::size_t ti, std::size_t pos) {
    const Token& token = tokens_[ti];
    switch (token.kind) {
      case Kind::literal:
        return path_.substr(pos).starts_with(token.literal) && match(ti + 1, pos + token.literal.size());
      case Kind::any_char:
        return pos < path_.size() && !at_separator(pos) && match(ti + 1, pos + char_length(path_, pos));
      case Kind::star:
        for (std::size_t p = pos;; p += char_length(path_, p)) {
          if (match(ti + 1, p)) return true;
          if (p >= path_.size() || at_separator(p)) return false;
        }
      case Kind::match_all: return true;
      case Kind::recursive_prefix: return match_after_separators(ti + 1, pos, true);
      case Kind::recursive_suffix:
        if (match(ti + 1, pos)) return true;
        if (!at_separator(pos)) return false;
        for (std::size_t j = pos + 1; j <= path_.size(); ++j) {
          if (match(ti + 1, j)) return true;
        }
        return false;
      case Kind::recursive_middle: return at_separator(pos) && match_after_separators(ti + 1, pos + 1, true);
      case Kind::char_class: {
        if (pos >= path_.size() || at_separator(pos)) return false;
        const char32_t c = char_at(path_, pos);
        bool inside = false;
        for (const auto& [low, high] : token.ranges) inside = inside || (low <= c && c <= high);
        return inside != token.negated && match(ti + 1, pos + char_length(path_, pos));
      }
    }
    return false;
  }

  const Glob::Sequence& tokens_;
  std::string_view path_;
  std::vector<std::int8_t> memo_;
};

}  // namespace

Result<Glob> Glob::compile(std::string_view pattern) {
  Glob glob;
  for (const auto& alternative : KORVANE_TRY(expand_groups(pattern))) {
    glob.alternatives_.push_back(KORVANE_TRY(compile_alternative(alternative)));
  }
  return glob;
}

bool Glob::matches(std::string_view path) const {
  for (const auto& tokens : alternatives_) {
    if (SequenceMatcher(tokens, path).match(0, 0)) return true;
  }
  return false;
}

}  // namespace korvane::gitignore

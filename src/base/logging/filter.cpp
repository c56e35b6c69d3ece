// Parsing filter directives and matching targets against them.
#include "base/logging/filter.h"

#include <algorithm>

namespace korvane::logging {

namespace {

// Turns directive text into per-target thresholds and decides whether a level passes for a target.
// Parsing splits at commas, trims each item and gives up at the first bad one, so a caller gets a
// whole filter or an error. The constructor then derives the most verbose threshold from the list,
// which lets the check refuse a level without scanning the directives.
std::string_view trim_ascii(std::string_view text) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

bool is_target_text(std::string_view target) {
  if (target.empty()) return false;
  return std::none_of(target.begin(), target.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    // The unsigned cast keeps bytes from 0x80 up, as in UTF-8 text, out of the control range; as
    // negative chars they would count as at most 0x20.
    return u <= 0x20 || u == 0x7f || c == '=' || c == ',' || c == '[' || c == ']' || c == '{' || c == '}';
  });
}

Result<Directive> parse_directive(std::string_view text) {
  auto equals = text.find('=');
  // A bare level gets the empty target, which is a prefix of every target and so acts as the
  // default.
  if (equals == std::string_view::npos) {
    auto level = parse_level_filter(text);
    if (!level) return fail("unknown level: " + std::string(text));
    return Directive{"", *level};
  }
  auto target = trim_ascii(text.substr(0, equals));
  auto level_text = trim_ascii(text.substr(equals + 1));
  if (!is_target_text(target)) return fail("invalid target: " + std::string(target));
  auto level = parse_level_filter(level_text);
  if (!level) return fail("unknown level: " + std::string(level_text));
  return Directive{std::string(target), *level};
}

}  // namespace

Filter::Filter(std::vector<Directive> directives) : directives_(std::move(directives)) {
  // Off is the highest threshold, so the search for the minimum starts there; Info, Off and Warn
  // together give Info.
  for (const auto& directive : directives_) {
    if (static_cast<int>(directive.level) < static_cast<int>(most_verbose_)) {
      most_verbose_ = directive.level;
    }
  }
}

Result<Filter> Filter::parse(std::string_view text) {
  std::vector<Directive> directives;
  std::size_t start = 0;
  // For "info,gtk=off" the first comma is at 4, the second search yields the size, 12, and start
  // becomes 13, which ends the loop.
  while (start <= text.size()) {
    auto comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    auto item = trim_ascii(text.substr(start, comma - start));
    // Empty items are skipped, so "info,,gtk=off" parses, while "," alone ends in the error below.
    if (!item.empty()) {
      auto directive = parse_directive(item);
      if (!directive) return fail(directive.error());
      // A later directive for the same target replaces the earlier one.
      std::erase_if(directives, [&](const Directive& d) { return d.target == directive->target; });
      directives.push_back(std::move(*directive));
    }
    start = comma + 1;
  }
  if (directives.empty()) return fail("no directives");
  return Filter(std::move(directives));
}

Filter Filter::defaults() {
  return Filter({
      {"", LevelFilter::Info},
      // windowing
      {"gtk", LevelFilter::Off},
      {"gdk", LevelFilter::Off},
      {"glib", LevelFilter::Off},
      {"webkit", LevelFilter::Off},
      // file watching
      {"inotify", LevelFilter::Off},
      // HTTP client, HTTP server, runtime, TLS
      {"curl", LevelFilter::Warn},
      {"beast", LevelFilter::Warn},
      {"asio", LevelFilter::Warn},
      {"openssl", LevelFilter::Warn},
  });
}

Filter Filter::from_env_value(const char* value) {
  if (value == nullptr) return defaults();
  auto parsed = parse(value);
  if (!parsed) return defaults();
  return std::move(*parsed);
}

Filter Filter::everything() { return Filter({{"", LevelFilter::Trace}}); }

bool Filter::enabled(Level level, std::string_view target) const {
  if (!passes(level, most_verbose_)) return false;
  const Directive* best = nullptr;
  for (const auto& directive : directives_) {
    if (!target.starts_with(directive.target)) continue;
    // Under the defaults, an Error event from "gtk::window" matches both "" and "gtk"; the longer
    // one wins, and its Off refuses the event.
    if (best == nullptr || directive.target.size() > best->target.size()) best = &directive;
  }
  // A target that matches nothing is refused: with "gtk=info" as the whole text, other targets
  // stay silent even at Error.
  return best != nullptr && passes(level, best->level);
}

}  // namespace korvane::logging

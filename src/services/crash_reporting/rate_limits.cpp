// Reading the rate-limit answers of the crash-report service.
#include "services/crash_reporting/rate_limits.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace korvane::crash_reporting {
namespace {

// A week: far beyond any real window, and no clock arithmetic can overflow.
constexpr std::chrono::seconds kLongestWindow{7 * 24 * 3600};

// Strips spaces and tabs only. The result is a view into the given text, as are the parts from
// split, so that text has to outlive them.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Keeps empty parts: "60::org" gives "60", "" and "org", which lets update see an empty category
// list. Even an empty text gives one part.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// "60" or "2.5": whole seconds, a fraction rounded up.
std::optional<std::chrono::seconds> seconds_of(std::string_view text) {
  text = trimmed(text);
  const auto dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  // Digits only, so "-5" is refused, and so is ".5" for want of a whole part.
  if (whole.empty() || !std::ranges::all_of(whole, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(whole.data(), whole.data() + whole.size(), value);
  // Too many digits for 64 bits is still a number, so it counts as a very long wait and not as
  // unreadable.
  if (error == std::errc::result_out_of_range) return kLongestWindow;
  if (error != std::errc() || end != whole.data() + whole.size()) return std::nullopt;
  if (dot != std::string_view::npos) {
    const std::string_view fraction = text.substr(dot + 1);
    if (!std::ranges::all_of(fraction, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    // "2.5" gives 3 and "2.0" stays 2; rounding down would end the window too early.
    if (fraction.find_first_not_of('0') != std::string_view::npos) ++value;
  }
  // A week is 604800 seconds, so "1000000" comes out as 604800.
  value = std::min<std::uint64_t>(value, static_cast<std::uint64_t>(kLongestWindow.count()));
  return std::chrono::seconds(static_cast<std::int64_t>(value));
}

}  // namespace

std::optional<std::chrono::seconds> parse_retry_after(std::string_view text) { return seconds_of(text); }

// A window is only ever extended: 10 seconds named right after 60 leave the 60 standing. A
// category not seen before starts at the clock's epoch, so the new end replaces it.
void RateLimits::limit(const std::string& category, std::chrono::seconds window, Clock::time_point now) {
  const Clock::time_point until = now + std::min(window, kLongestWindow);
  auto& current = until_[category];
  current = std::max(current, until);
}

void RateLimits::update(int status, const std::map<std::string, std::string>& headers, Clock::time_point now) {
  if (const auto named = headers.find("x-sentry-rate-limits"); named != headers.end()) {
    // "<seconds>:<category>;<category>:<scope>[:…], …"; no category means all.
    bool any = false;
    // "60:error;session:org, 2.5::org" limits "error" and "session" for 60 seconds and, through
    // the empty list, every category for 3. Parts after the second are not read.
    for (std::string_view entry : split(named->second, ',')) {
      const auto parts = split(trimmed(entry), ':');
      if (parts.size() < 2) continue;
      const auto window = seconds_of(parts[0]);
      if (!window) continue;
      // One entry with a readable window settles the answer, so a 429 that names its categories
      // does not block the others too. If no entry is readable, the status decides below.
      any = true;
      const std::string_view categories = trimmed(parts[1]);
      if (categories.empty()) {
        limit("", *window, now);
        continue;
      }
      for (std::string_view category : split(categories, ';')) {
        category = trimmed(category);
        if (!category.empty()) limit(std::string(category), *window, now);
      }
    }
    if (any) return;
  }
  if (status != 429) return;
  std::chrono::seconds window = kDefaultWindow;
  if (const auto retry = headers.find("retry-after"); retry != headers.end()) {
    // An unreadable value, such as a date, leaves the default window in place.
    if (const auto seconds = parse_retry_after(retry->second)) window = *seconds;
  }
  limit("", window, now);
}

// The entry for every category is tried first, then the category's own. Entries are not erased
// when they run out; the comparison with now makes them void, and at the end time itself sending
// is open again. The map's std::less<> allows the search by string_view.
bool RateLimits::is_limited(std::string_view category, Clock::time_point now) const {
  if (const auto all = until_.find(std::string_view()); all != until_.end() && now < all->second) return true;
  const auto own = until_.find(category);
  return own != until_.end() && now < own->second;
}

}  // namespace korvane::crash_reporting

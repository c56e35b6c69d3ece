// Version comparison for the update check.
#include "platform/updater/version_order.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

namespace korvane::updater {
namespace {

// Orders two version strings by parsing each into a Version and comparing the numbers first, then
// the pre-release identifiers. The identifiers are views into the caller's text, so a Version must
// not outlive the string it was parsed from; compare_versions keeps both as locals.
struct Version {
  std::vector<std::uint64_t> numbers;
  std::vector<std::string_view> prerelease;  // empty for a release
};

// Always yields at least one part, and keeps empty ones: "1..2" gives "1", "" and "2".
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The whole text must be digits that fit 64 bits; an empty part, "4x" or an overflowing number
// gives 0.
std::uint64_t number_or_zero(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

Version parse(std::string_view text) {
  if (text.starts_with('v') || text.starts_with('V')) text.remove_prefix(1);
  // Build metadata goes before the dash is looked for, so "1.0+a-b" is not taken for a
  // pre-release. "v1.4.0-rc.1+7" ends as numbers 1, 4, 0 and identifiers "rc", "1".
  text = text.substr(0, text.find('+'));
  Version version;
  const auto dash = text.find('-');
  if (dash != std::string_view::npos) {
    version.prerelease = split_dots(text.substr(dash + 1));
    text = text.substr(0, dash);
  }
  for (auto part : split_dots(text)) version.numbers.push_back(number_or_zero(part));
  return version;
}

int compare_identifier(std::string_view a, std::string_view b) {
  const bool a_number = all_digits(a);
  const bool b_number = all_digits(b);
  // Compared as numbers, "rc.10" comes after "rc.9"; as text it would come before.
  if (a_number && b_number) {
    const auto x = number_or_zero(a);
    const auto y = number_or_zero(b);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (a_number != b_number) return a_number ? -1 : 1;
  // Words compare by character code, so "Beta" sorts before "alpha".
  const int order = a.compare(b);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

}  // namespace

int compare_versions(std::string_view a, std::string_view b) {
  const Version left = parse(a);
  const Version right = parse(b);
  const std::size_t parts = std::max(left.numbers.size(), right.numbers.size());
  for (std::size_t i = 0; i < parts; ++i) {
    // Padding with 0 makes "1.4" equal to "1.4.0".
    const std::uint64_t x = i < left.numbers.size() ? left.numbers[i] : 0;
    const std::uint64_t y = i < right.numbers.size() ? right.numbers[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  if (left.prerelease.empty() || right.prerelease.empty()) {
    if (left.prerelease.empty() == right.prerelease.empty()) return 0;
    return left.prerelease.empty() ? 1 : -1;
  }
  const std::size_t common = std::min(left.prerelease.size(), right.prerelease.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (int order = compare_identifier(left.prerelease[i], right.prerelease[i]); order != 0) return order;
  }
  // All shared identifiers are equal here, so the shorter list is older: "1.0-rc" comes before
  // "1.0-rc.1".
  if (left.prerelease.size() == right.prerelease.size()) return 0;
  return left.prerelease.size() < right.prerelease.size() ? -1 : 1;
}

}  // namespace korvane::updater

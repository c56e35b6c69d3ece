// The guards' command-line convention: argument 1 is the guard word, then
// "<option> <value>" pairs among arguments that are otherwise skipped.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane::guards {

using CommandLine = std::span<const std::string_view>;

// True when argument 1 equals the guard word byte for byte.
bool claims_call(CommandLine args, std::string_view guard_word);

class GuardOptions {
 public:
  // Scans the arguments after the guard word: an option name takes the next argument
  // as its value whatever it looks like, a repeated option replaces the earlier value,
  // and an option name that is the last argument leaves the option unset.
  GuardOptions(CommandLine args, std::initializer_list<std::string_view> names);

  // The value as passed, untrimmed; none when unset or not an option of this guard.
  std::optional<std::string_view> get(std::string_view name) const;

 private:
  std::vector<std::pair<std::string_view, std::optional<std::string_view>>> values_;
};

}  // namespace korvane::guards

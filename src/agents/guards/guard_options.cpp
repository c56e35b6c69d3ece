// The guards' command-line convention.
#include "agents/guards/guard_options.h"

namespace korvane::guards {

bool claims_call(CommandLine args, std::string_view guard_word) { return args.size() >= 2 && args[1] == guard_word; }

GuardOptions::GuardOptions(CommandLine args, std::initializer_list<std::string_view> names) {
  // The slots hold views, so the names and arguments passed in must outlive this object.
  for (std::string_view name : names) values_.emplace_back(name, std::nullopt);
  std::size_t i = 2;
  while (i < args.size()) {
    auto slot = values_.end();
    for (auto it = values_.begin(); it != values_.end(); ++it) {
      if (it->first == args[i]) slot = it;
    }
    if (slot == values_.end()) {
      ++i;
      continue;
    }
    // In "--marker --limit-ms 5", "--limit-ms" becomes the marker's value, and "5" is then skipped
    // as an unknown argument.
    if (i + 1 < args.size()) {
      slot->second = args[i + 1];
      i += 2;
    } else {
      // Clears an earlier value too: "--limit-ms 5 --limit-ms" leaves the option unset.
      slot->second.reset();
      ++i;
    }
  }
}

std::optional<std::string_view> GuardOptions::get(std::string_view name) const {
  for (const auto& [option, value] : values_) {
    if (option == name) return value;
  }
  return std::nullopt;
}

}  // namespace korvane::guards

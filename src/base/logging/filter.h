// Filter directives: which targets log at which level.
//
// Text form: comma-separated directives, each a bare level (the default for
// every target) or `target=level`; a level may be `off`. A target matches every
// target that begins with it; the longest matching one decides.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/logging/level.h"

namespace korvane::logging {

struct Directive {
  std::string target;  // empty: every target
  LevelFilter level;

  bool operator==(const Directive&) const = default;
};

class Filter {
 public:
  // Fails on empty text or any directive that does not parse.
  static Result<Filter> parse(std::string_view text);

  // info for everything, the windowing and file-watcher libraries off, the
  // HTTP and TLS libraries at warn.
  static Filter defaults();

  // The filter from the log-filter variable's value (null when unset); the
  // defaults when it is unset or does not parse.
  static Filter from_env_value(const char* value);

  // Everything at every level.
  static Filter everything();

  explicit Filter(std::vector<Directive> directives);

  bool enabled(Level level, std::string_view target) const;

  const std::vector<Directive>& directives() const { return directives_; }

 private:
  std::vector<Directive> directives_;
  LevelFilter most_verbose_ = LevelFilter::Off;  // quick refusal of chatty levels
};

}  // namespace korvane::logging

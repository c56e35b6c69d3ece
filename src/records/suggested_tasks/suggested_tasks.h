// Reading suggested-tasks.json, which the task-suggester agent writes: either an object
// holding the list under "tasks" (also "starterTasks" or "starter_tasks", one field) or the
// bare list. The text is read once per shape, so a key given twice is still seen.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/result.h"
#include "base/codec/record.h"

namespace korvane::records {

struct SuggestedTaskSpec {
  std::string title;
  std::string brief;
  std::optional<std::string> type;
  std::optional<std::string> area;
  bool operator==(const SuggestedTaskSpec&) const = default;
};

// The object shape of the file.
struct WrappedSuggestedTasks {
  std::vector<SuggestedTaskSpec> tasks;
};

inline constexpr std::string_view kSuggestedTasksFileName = "SuggestedTasksFile";

// The specs in file order, or the reader's message: a syntax error of the text as the JSON
// reader words it, else "data did not match any variant of untagged enum
// SuggestedTasksFile" when neither shape fits.
Result<std::vector<SuggestedTaskSpec>> read_suggested_tasks_file(std::string_view text);

}  // namespace korvane::records

namespace korvane::codec {

template <>
struct Spec<records::SuggestedTaskSpec> {
  using S = records::SuggestedTaskSpec;
  static constexpr std::string_view name = "SuggestedTaskSpec";
  static inline const auto fields = std::tuple{
      dflt("title", &S::title, std::string()),
      dflt("brief", &S::brief, std::string()),
      opt("type", &S::type).may_end_array(),
      opt("area", &S::area).may_end_array(),
  };
};

template <>
struct Spec<records::WrappedSuggestedTasks> {
  static constexpr std::string_view name = "Wrapped";
  static inline const auto fields = std::tuple{
      req("tasks", &records::WrappedSuggestedTasks::tasks).alias("starterTasks").alias("starter_tasks"),
  };
};

}  // namespace korvane::codec

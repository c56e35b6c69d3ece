// Form-encoded query strings ("a=1&b=x+y%21"): percent-decoding, "+" for a
// space, and the named parameters of a route read from them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace korvane::mcp {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// Every "key=value" piece in order; empty pieces are skipped, a piece without
// "=" has an empty value. Broken percent escapes stay as they are, and bytes
// that do not form UTF-8 after decoding become U+FFFD.
FormPairs decode_form_query(std::string_view query);

// The value of one named parameter, none when it is missing; given twice it
// fails with "duplicate field `<key>`". Parameters of other names are ignored.
Result<std::optional<std::string>> single_parameter(const FormPairs& pairs, std::string_view key);

}  // namespace korvane::mcp

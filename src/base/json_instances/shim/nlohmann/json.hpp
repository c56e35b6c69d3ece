// <nlohmann/json.hpp> for korvane's targets: the library's own header, then the declarations
// that its heavy templates are compiled once (base/json_instances/json_instances.h). It is
// on the include path of every target that links nlohmann_json::nlohmann_json.
#pragma once

#include_next <nlohmann/json.hpp>

#include "base/json_instances/json_instances.h"

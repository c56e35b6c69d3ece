// The shared temporary folder under the name the platform tests use.
#pragma once

#include "support/temp_folder.h"

namespace korvane::testing {

using support::TempFolder;

}  // namespace korvane::testing

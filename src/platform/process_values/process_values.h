// Values fixed once per process and read from several subsystems: this
// machine's device id. (The installed helper paths are the run's services'.)
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace korvane {

// This machine's device id from `<home>/.korvane/device-id`, computed on the
// first call; none for the whole run when there is no home folder or the id
// can be neither read nor created.
std::optional<std::string> local_device_id();

}  // namespace korvane

// Values fixed once per process and read from several subsystems: this
// machine's device id, the installed status-line helper, the context drop folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace korvane {

// This machine's device id from `<home>/.korvane/device-id`, computed on the
// first call; none for the whole run when there is no home folder or the id
// can be neither read nor created.
std::optional<std::string> local_device_id();

// Set once, by the setup hook; a second set keeps the first value (and gives false).
bool set_installed_statusline_path(std::filesystem::path path);
std::optional<std::filesystem::path> installed_statusline_path();

bool set_resolved_context_drop_dir(std::filesystem::path path);
std::optional<std::filesystem::path> resolved_context_drop_dir();

}  // namespace korvane

// Sends a named event with a JSON payload to the web front end without waiting
// for the user interface: the one way for code off the main thread to do so.
#pragma once

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/shell.h"

namespace korvane {

inline constexpr std::string_view kFrontendEmitTarget = "korvane_lib::frontend_emit";

// On the main thread the event is delivered before this returns; elsewhere it
// is queued for the main thread, in call order per calling thread. Failures are
// logged as warnings and the event is dropped; the caller learns nothing.
void emit_to_frontend(const platform::AppHandlePtr& app, std::string_view event,
                      nlohmann::json payload);

}  // namespace korvane

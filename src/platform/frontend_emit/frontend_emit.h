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
void emit_to_frontend(const platform::AppHandlePtr& app, std::string_view event, nlohmann::json payload);

// The same road for a payload that is already JSON text, for records whose
// written key order is declared (a generic JSON value would sort its keys).
void emit_json_text_to_frontend(const platform::AppHandlePtr& app, std::string_view event, std::string payload_json);

// Hands JSON text that is already made straight to the shell's emitter, from
// any thread: the shell queues every event for the page in one FIFO, so the
// events of one thread keep their order without a hop per event. For streams
// of many events (terminal output). A failed emit is dropped without a word.
void emit_json_text_now(const platform::AppHandlePtr& app, const std::string& event, const std::string& payload_json);

}  // namespace korvane

// The builder's mouse and keyboard in the web view, for the window self-test: the page cannot
// make trusted input itself, and a field filled by script would take text even where no click or
// focus would ever bring it.
#pragma once

#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace korvane::platform {

// Plays {"click": {"x", "y"}} (a left click at that point of the page, in CSS pixels) or
// {"text": "..."} (each character, '\n' as Return, pressed and released) into the view through
// GTK's own event dispatch, so it lands wherever the page's layout and focus send it. Fails
// before sending anything when the view has no window or a character has no key on the keymap.
Result<void> play_input_into_web_view(WebKitWebView* view, const nlohmann::json& args);

}  // namespace korvane::platform

// The launcher that starts real agents: stage agents here, chats and builds
// through the chat launch module.
#pragma once

#include <memory>

#include "agents/sessions/agent_launcher.h"

namespace korvane::agent_launch {

// The launcher the services value of the program carries.
std::shared_ptr<agent_sessions::AgentLauncher> real_agent_launcher();

}  // namespace korvane::agent_launch

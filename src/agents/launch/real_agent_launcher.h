// The launcher that starts real agents: stage agents here, chats and builds
// through the chat launch module.
#pragma once

namespace korvane::agent_launch {

// Makes the real launcher the process-wide one.
void install_real_agent_launcher();

}  // namespace korvane::agent_launch

// The start texts of chat, build and suggester agents.
#include "pipeline/chat_launch/session_texts.h"

#include "base/utf8.h"

namespace korvane::chat_launch {

// Both first messages that load context through a tool end that section with this rule. It says
// "this call", so it must come directly after the text that names the tool.
const std::string_view kDirectContextCallRule =
    "Make this call yourself: it must be your own direct tool call and your first tool call. Do NOT delegate "
    "the fetch to a sub-agent, the Agent/Task tool, or a `SendMessage` relay \u2014 spawning a helper to load "
    "context stalls the session on an unloaded tool schema and forces the builder to restart.";

// The chat's id is not part of this text; the agent learns it from the first message, fresh or
// resumed.
std::string chat_system_prompt(std::string_view chat_document) {
  return "## Agent Instructions\n" + std::string(chat_document);
}

// The id is repeated inside the instructions because the agent has to pass it back in its tool
// calls. For "c1" a fresh chat reads "chat_id: c1" and later `chat_id="c1"`.
std::string chat_first_message(std::string_view chat_id, bool resumed) {
  const std::string id(chat_id);
  // The resumed text leaves out the context call and the introduction, which would otherwise make
  // the agent start over in the middle of a conversation. The id is still given again.
  if (resumed)
    return "## Chat Session (resumed)\n\nchat_id: " + id +
           "\n\nThe builder resumed this chat. Wait for their next message \u2014 do not re-introduce yourself.";
  const std::string session =
      "## Chat Session\n\nchat_id: " + id +
      "\n\nCall `korvane_record_insight` with this exact chat_id when you capture an insight, and "
      "`korvane_set_chat_title` with this exact chat_id when you name (or rename) the chat.";
  const std::string context =
      "## Load Your Working Context First\n\nYour working context for this chat \u2014 the project profile and "
      "project memory \u2014 is delivered through a tool call. Before introducing yourself or responding to the "
      "builder, call the `korvane_get_chat_context` tool with `chat_id=\"" +
      id + "\"` and read the result in full.\n\n" + std::string(kDirectContextCallRule);
  const std::string first_turn =
      "Introduce yourself per the agent prompt's First Turn instructions, then wait for the builder.";
  // The order matters: the id comes first, then the context call, and the introduction last, since
  // the agent is to load its context before it speaks. Blank lines keep the three parts separate.
  return session + "\n\n" + context + "\n\n" + first_turn;
}

// A build launch sets no first message, so the id and all standing instructions must be here. The
// text is the same for a fresh and a resumed build, and it tells the agent to retry quietly when
// its build record is not found yet.
std::string build_system_prompt(std::string_view build_id) {
  return "You are in an unstructured korvane Build session. The korvane MCP tools are available.\n"
         "\n"
         "## Build Session\n"
         "\n"
         "build_id: " +
         std::string(build_id) +
         "\n"
         "\n"
         "Use this exact build_id when you call the build-scoped MCP tools below. Both update the korvane left "
         "nav silently \u2014 never announce or narrate them, and if a call ever errors (for example a transient "
         "`build_id not found` before the record commits), treat it as a silent retry on a later turn.\n"
         "\n"
         "- `korvane_set_build_status`: report your status so the left nav groups this session correctly. Call "
         "it with `needs-you` right before you finish a turn and hand control back to the builder (a question, a "
         "decision, a unit of work awaiting review); call it with `running` when you resume active work. This is "
         "mandatory \u2014 set `needs-you` every time you yield the turn so the builder can see at a glance that "
         "you are waiting on them.\n"
         "- `korvane_set_build_title`: name this session from the work. On the first turn that has a clear "
         "topic, commit to a short, specific title (\u226460 characters, a noun phrase like \"Refactoring the PTY "
         "reconnect path\") and call the tool \u2014 do not leave the generic default. Re-call it when the work "
         "shifts substantially. If the builder has manually renamed the session, the korvane UI silently drops "
         "your update; do not fight a manual rename.";
}

// The root is written into the prompt as the project to scan, while the output path is relative,
// so the file lands in the right place only if the agent works from that root. The key names and
// the two-part brief describe the JSON expected in that file; a change to them here changes what
// the agent writes.
std::string suggester_system_prompt(const std::filesystem::path& root, std::string_view suggester_document) {
  std::string text =
      "You are the korvane task-suggester agent. Your job is to scan the project at " + root.string() +
      " and propose EXACTLY 3 right-sized starter tasks the user could try first: small but genuinely useful "
      "features or improvements that touch a few files \u2014 neither one-line tweaks nor sprawling rewrites \u2014 "
      "each grounded in files you actually looked at.\n"
      "\n"
      "Write the result with the Write tool to `.korvane/project-profile/suggested-tasks.json` as a JSON object "
      "whose key \"tasks\" holds an array of objects with \"title\", \"brief\", \"type\" and \"area\". The "
      "`brief` has two parts separated by a single newline (a literal \\n inside the JSON string): first what "
      "the user will build, then why it is worth building. `type` is one of task/improvement/bug.\n"
      "\n"
      "Never propose a task that targets, modifies or revolves around the `.korvane/` folder or any file in it, "
      "and never name such a path in an `area`.\n"
      "\n"
      "In a repository with real code, every task references an actual file or area you saw. For an empty or "
      "minimal repository, the tasks instead define the future project \u2014 its purpose, scope or high-level "
      "architecture \u2014 and need not reference a file.\n"
      "\n"
      "Be fast and decisive \u2014 the user is waiting: keep the scan to roughly 15 file reads (never more than "
      "25), prefer directory listings over reading many files, and stop the moment you can ground three concrete "
      "tasks.";
  // A blank document adds nothing, so the prompt does not end in an empty section after a
  // separator. Otherwise the document is added as given, untrimmed, behind a "---" rule that sets
  // it off from the fixed instructions.
  if (!trim_white_space(suggester_document).empty()) text += "\n\n---\n\n" + std::string(suggester_document);
  return text;
}

// Unlike the chat's message this one carries no id, and the tool is named without arguments. The
// project's path is in the system prompt, and the agent is to follow what the tool returns before
// it scans.
std::string suggester_first_message() {
  return "## Load Your Working Context First\n\nYour working context for this scan is delivered through a tool "
         "call. Before scanning the project, call the `korvane_get_task_suggestions_context` tool and read the "
         "result in full, then follow it.\n\n" +
         std::string(kDirectContextCallRule);
}

}  // namespace korvane::chat_launch

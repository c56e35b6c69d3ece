// The application's own dispatcher behind the real server on loopback, a
// temporary project with real task folders (task.md and state.json), and a
// headless front end that records what the tools emit. HOME points into a
// temporary folder for the whole run, so this installation's device id is
// one of the tests' own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/process_values/process_values.h"
#include "mcp/server/mcp_server.h"
#include "mcp/raw_http.h"
#include "mcp/wiring/app_mcp_dispatcher.h"
#include "platform/headless/headless_shell.h"
#include "records/front_matter/task_document.h"
#include "records/task_state/state_json.h"
#include "store/state/state.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::mcp::testing {

using nlohmann::json;

inline constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// One tool call's answer as the client sees it.
struct Answer {
  std::string text;
  bool is_error = false;
  bool operator==(const Answer&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Answer& answer) {
  return out << (answer.is_error ? "isError: " : "ok: ") << answer.text;
}
inline Answer ok(std::string text) { return {std::move(text), false}; }
inline Answer refused(std::string text) { return {std::move(text), true}; }

class ContentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static support::TempFolder home;
    static support::ScopedEnv scoped_home("HOME", home.path().string());
    ASSERT_TRUE(local_device_id().has_value());
  }

  void SetUp() override {
    state_ = state::AppState::create();
    ASSERT_TRUE(state_->set_repo_path(project_.path()));
    shell_ = std::make_shared<platform::HeadlessShell>(state_);
    ServerOptions options;
    options.token = std::string(kToken);
    options.dispatcher = app_mcp_dispatcher(shell_);
    auto started = McpServer::start(std::move(options));
    ASSERT_TRUE(started) << started.error();
    server_ = *started;
  }
  void TearDown() override {
    if (server_) server_->stop();
  }

  std::string bearer() const { return "Bearer " + std::string(kToken); }

  // One call on a fresh session opened with `query` and `authorization`.
  Answer call(std::string_view tool, const json& arguments, std::string_view query = {},
              std::optional<std::string> authorization = std::nullopt) {
    const std::string auth = authorization.value_or(bearer());
    SseClient client(server_->port(), query, auth);
    const std::string body = json{{"jsonrpc", "2.0"},
                                  {"id", 1},
                                  {"method", "tools/call"},
                                  {"params", {{"name", tool}, {"arguments", arguments}}}}
                                 .dump();
    const auto posted = post_message(server_->port(), client.session_id(), body, auth);
    if (posted.status != 202) return refused("(post refused: " + std::to_string(posted.status) + ")");
    const auto message = client.next_message();
    if (!message) return refused("(no answer)");
    const json answer = json::parse(*message);
    const json& result = answer.at("result");
    return {result.at("content").at(0).at("text").get<std::string>(), result.value("isError", false)};
  }

  // A task folder: task.md with `body` under a front matter, and state.json.
  std::filesystem::path make_task(const std::string& id, const std::string& stage, const std::string& body,
                                  json state_extra = json::object()) {
    const auto folder = project_.path() / ".korvane" / "tasks" / id;
    records::TaskFrontmatter frontmatter;
    frontmatter.id = id;
    frontmatter.status = "active";
    frontmatter.stage = stage;
    support::write_text(folder / "task.md", records::compose_task_document(frontmatter, "\n\n", body));
    json state = {{"id", id},
                  {"status", "active"},
                  {"stage", stage},
                  {"phase", 0},
                  {"totalPhases", 0},
                  {"createdAt", "2026-01-02T03:04:05Z"},
                  {"updatedAt", "2026-01-02T03:04:05Z"},
                  {"events", json::array()}};
    state.update(state_extra);
    support::write_text(folder / "state.json", state.dump(2));
    return folder;
  }

  std::string task_md(const std::string& id) const {
    return support::read_text(project_.path() / ".korvane" / "tasks" / id / "task.md");
  }
  // The body of task.md, after the front matter.
  std::string body(const std::string& id) const {
    auto document = records::parse_task_frontmatter(task_md(id));
    return document ? document->body : "(unparsable: " + document.error() + ")";
  }
  json state_json(const std::string& id) const {
    return json::parse(support::read_text(project_.path() / ".korvane" / "tasks" / id / "state.json"));
  }
  std::string raw_state(const std::string& id) const {
    return support::read_text(project_.path() / ".korvane" / "tasks" / id / "state.json");
  }

  // The payloads of one front-end event, in order.
  std::vector<json> emitted(std::string_view event) {
    shell_->run_pending();
    std::vector<json> found;
    for (const auto& emit : shell_->emits())
      if (emit.event == event) found.push_back(json::parse(emit.payload_json));
    return found;
  }

  support::TempFolder project_;
  std::shared_ptr<state::AppState> state_;
  std::shared_ptr<platform::HeadlessShell> shell_;
  std::shared_ptr<McpServer> server_;
};

}  // namespace korvane::mcp::testing

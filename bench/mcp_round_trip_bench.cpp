// Round trip of one MCP request on loopback: a client posts a read tool's call
// (through the application's dispatcher and its blocking pool), the task list of a
// project of 1,000 tasks (korvane_list_tasks, the real tool), tools/list of
// the whole catalogue, or initialize, on a kept-alive connection and waits for the answer on its event
// stream, as the SDK clients do. 1 and 64 clients at once, each on its own
// thread and streams; median and 99th percentile of every round trip.
// The same requests then go, from the same clients, to a minimal server built
// with the official MCP SDK (bench/mcp_peer, run with node; its packages are
// installed there on first use), and korvane's median over the peer's is
// printed beside them. The peer lists one tool where korvane lists its whole
// catalogue, so only the read tool and initialize compare like with like.
// The task list is set beside the window's own list_tasks command on the same
// store, warm, called in the process: the MCP answer over the command's median;
// then the same for a project of 10,000 tasks, from one client. The project watcher runs
// as in the application, so a listing while no task changed is answered from the last one;
// the large project's task list is also measured with the watcher stopped, where every
// listing looks at each task's files.
// Then each read tool's own work at 1,000 and 10,000 tasks, called in the process as the
// dispatcher calls it (no HTTP), beside the warm list_tasks command: which reads grow with
// the project.
// Run: korvane-mcp-round-trip-bench [rounds-per-client [request [no-peer]]],
// the request one of "read tool", "list tasks", "tools/list", "initialize" and "in process"
// ("" or left out: all). The task list makes a twentieth of the rounds.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "agents/watcher/project_watcher.h"
#include "base/digest/sha256_hex.h"
#include "bench_task_store.h"
#include "commands/tasks/store/store_commands.h"
#include "mcp/backlog_tools/backlog_tools.h"
#include "mcp/discussions/discussion_tools.h"
#include "mcp/status_queries/status_queries.h"
#include "mcp/task_tools/task_tools.h"
#include "mcp/catalogue/tool_listing.h"
#include "mcp/server/mcp_server.h"
#include "mcp/tools/app_dispatcher.h"
#include "platform/headless/headless_shell.h"
#include "store/state/state.h"
#include "raw_http.h"
#include "support/host_program.h"

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// One client's round trips, in microseconds; empty when something failed.
// The read tool of the measurement: answers from memory, kept as the task list's
// answer is while nothing changed, so the figure is the server's and the
// dispatcher's own cost.
constexpr std::string_view kReadTool = "korvane_list_discussions";

struct Request {
  std::string label;
  std::string method;
  std::string params;  // JSON text, or empty for none
};

// The stream is opened with the token, as the agents' clients open theirs: streams
// without one have a small cap of their own, below 64.
std::vector<double> run_client(std::uint16_t port, const Request& request, int rounds, std::string& failure) {
  const std::string authorization = "Bearer " + std::string(kToken);
  mcp::testing::SseClient stream(port, {}, authorization);
  mcp::testing::RawConnection posts(port);
  std::vector<double> times;
  if (stream.session_id().empty()) {
    failure = "no stream: status " + std::to_string(stream.head().status) + " " + stream.head().body;
    return times;
  }
  if (!posts.connected()) {
    failure = "no connection for the posts";
    return times;
  }
  const std::string target = "/messages?sessionId=" + stream.session_id();
  times.reserve(static_cast<std::size_t>(rounds));
  for (int i = 0; i < rounds; ++i) {
    std::string body = R"({"jsonrpc":"2.0","id":)" + std::to_string(i) + R"(,"method":")" + request.method + "\"";
    if (!request.params.empty()) body += R"(,"params":)" + request.params;
    body += "}";
    const auto start = Clock::now();
    posts.send(mcp::testing::request_text(
        "POST", target, port, {{"Content-Type", "application/json"}, {"Authorization", authorization}}, body));
    if (const auto posted = posts.read_response(); posted.status != 202) {
      failure = "post answered " + std::to_string(posted.status) + " " + posted.body;
      return {};
    }
    if (!stream.next_message()) {
      failure = "no answer on the stream";
      return {};
    }
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  return times;
}

constexpr int kProjectTasks = 1000;
constexpr int kLargeProjectTasks = 10000;

// The window's warm list_tasks command on the same state, called `rounds` times in the
// process: the median, in microseconds; none when it failed.
std::optional<double> warm_list_command(const platform::AppHandlePtr& app, int rounds) {
  std::vector<double> times;
  for (int i = 0; i <= rounds; ++i) {
    platform::InvokeRequest request{"list_tasks", "{}"};
    bool ok = false;
    std::size_t size = 0;
    platform::InvokeReply reply = [&](bool answered, std::string text) {
      ok = answered;
      size = text.size();
    };
    const auto start = Clock::now();
    if (!commands::dispatch_store_command(app, request, reply) || !ok || size == 0) return std::nullopt;
    if (i > 0) times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

struct Figures {
  double median = 0;
  double p99 = 0;
  double per_second = 0;
};

std::optional<Figures> measure(std::uint16_t port, const Request& request, int clients, int rounds,
                               const char* server) {
  std::vector<std::vector<double>> per_client(static_cast<std::size_t>(clients));
  std::vector<std::string> failures(static_cast<std::size_t>(clients));
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      const auto at = static_cast<std::size_t>(c);
      per_client[at] = run_client(port, request, rounds, failures[at]);
    });
  for (auto& thread : threads) thread.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  for (std::size_t c = 0; c < per_client.size(); ++c) {
    const auto& times = per_client[c];
    if (times.size() != static_cast<std::size_t>(rounds)) {
      std::printf("%-8s %-12s %3d clients: a client failed: %s\n", server, request.label.c_str(), clients,
                  failures[c].c_str());
      return std::nullopt;
    }
    all.insert(all.end(), times.begin(), times.end());
  }
  std::sort(all.begin(), all.end());
  const auto at = [&](double q) { return all[std::min(all.size() - 1, static_cast<std::size_t>(q * all.size()))]; };
  const Figures figures{at(0.5), at(0.99), all.size() / seconds};
  std::printf("%-8s %-12s %3d clients: %6zu round trips, median %8.1f us, p99 %8.1f us, %8.0f round trips/s\n", server,
              request.label.c_str(), clients, all.size(), figures.median, figures.p99, figures.per_second);
  return figures;
}

// As the application runs it: the project watcher, which tells the task list's tool whether
// any task changed since its last answer.
bool watch_project(const platform::AppHandlePtr& app, state::AppState& state, const std::filesystem::path& root) {
  auto started = watcher::start_fs_watcher(app, root, {});
  if (!started) {
    std::fprintf(stderr, "%s\n", started.error().c_str());
    return false;
  }
  return static_cast<bool>(state.set_watcher(std::move(*started)));
}

// The task list beside the warm command, one line each.
void list_beside_command(const platform::AppHandlePtr& app, std::uint16_t port, const Request& request, int clients,
                         int client_rounds, int rounds, int tasks, const char* server) {
  const auto ours = measure(port, request, clients, client_rounds, server);
  const auto command = warm_list_command(app, std::max(5, rounds / 20));
  if (!command) std::printf("the warm list_tasks command failed\n");
  if (ours && command)
    std::printf("%-8s %-12s %3d clients: warm list_tasks command median %.1f us; MCP / command %.2f (%d tasks)\n",
                "ratio", request.label.c_str(), clients, *command, ours->median / *command, tasks);
}

// The median of `rounds` calls of each read tool's handler, in microseconds, with the state's
// watcher as it is.
void read_tools_in_process(const platform::AppHandlePtr& app, int tasks, int rounds) {
  mcp::ToolTable tools;
  mcp::add_task_record_tools(tools);
  mcp::add_status_query_tools(tools);
  mcp::add_backlog_tools(tools);
  mcp::add_discussion_tools(tools);
  const std::string task = "task-bench-item-1";
  const std::pair<std::string, nlohmann::json> calls[] = {
      {"korvane_list_tasks", nlohmann::json::object()},
      {"korvane_read_task", {{"id", task}}},
      {"korvane_get_stage_status", {{"task_id", task}}},
      {"korvane_list_discussions", {{"task_id", task}}},
      {"korvane_get_project_status", nlohmann::json::object()},
      {"korvane_list_backlog_candidates", {{"query", "bench"}}},
  };
  for (const auto& [name, arguments] : calls) {
    std::vector<double> times;
    bool failed = false;
    for (int i = 0; i <= rounds && !failed; ++i) {
      const auto start = Clock::now();
      const auto outcome = tools[name].handler(app, arguments);
      const double took = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
      failed = !outcome;
      if (failed) std::printf("%-8s %-32s failed: %s\n", "in proc", name.c_str(), outcome.error().c_str());
      if (i > 0) times.push_back(took);
    }
    if (failed) continue;
    std::sort(times.begin(), times.end());
    std::printf("%-8s %-32s median %9.1f us (%d tasks)\n", "in proc", name.c_str(), times[times.size() / 2], tasks);
  }
  if (const auto command = warm_list_command(app, rounds))
    std::printf("%-8s %-32s median %9.1f us (%d tasks)\n", "in proc", "list_tasks command (warm)", *command, tasks);
}

// Where the SDK peer runs from: a copy of bench/mcp_peer under the user's cache
// folder, its packages installed there on first use, so that the benchmark
// writes nothing into the checkout. One folder per lock file: a changed lock
// gets a fresh install. Empty when the copy or the install fails.
std::string installed_peer_folder() {
  namespace fs = std::filesystem;
  const fs::path source = KORVANE_BENCH_PEER_DIR;
  std::ifstream lock_file(source / "package-lock.json", std::ios::binary);
  const std::string lock((std::istreambuf_iterator<char>(lock_file)), std::istreambuf_iterator<char>());
  const auto lock_digest = digest::sha256_hex(lock);
  if (lock.empty() || !lock_digest) return {};
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  fs::path root;
  if (cache != nullptr && *cache == '/')
    root = cache;
  else if (home != nullptr && *home == '/')
    root = fs::path(home) / ".cache";
  else
    root = fs::temp_directory_path();
  const fs::path folder = root / "korvane-bench" / ("mcp_peer-" + lock_digest->substr(0, 16));
  std::error_code error;
  fs::create_directories(folder, error);
  for (const char* name : {"package.json", "package-lock.json", "peer.mjs"})
    if (!error) fs::copy_file(source / name, folder / name, fs::copy_options::overwrite_existing, error);
  if (error) {
    std::fprintf(stderr, "the SDK peer could not be copied to %s: %s\n", folder.c_str(), error.message().c_str());
    return {};
  }
  // npm ci writes its own lock record last: a folder without it never finished.
  if (!fs::exists(folder / "node_modules" / ".package-lock.json") &&
      std::system(("cd '" + folder.string() + "' && npm ci --no-audit --no-fund >&2").c_str()) != 0)
    return {};
  return folder.string();
}

// The SDK peer as a child process: its port, read from its first line; it ends
// when its standard input closes.
class Peer {
 public:
  Peer() {
    const std::string folder = installed_peer_folder();
    if (folder.empty()) return;
    host_ = support::start_host_program({"/usr/bin/env", "node", folder + "/peer.mjs", std::string(kToken)});
    if (host_.pid < 0 || !host_.output) return;
    char line[64] = {};
    if (std::fgets(line, sizeof line, host_.output) && std::string_view(line).starts_with("port ")) {
      port_ = static_cast<std::uint16_t>(std::atoi(line + 5));
    }
  }
  ~Peer() {
    if (host_.input >= 0) ::close(host_.input);
    if (host_.output) std::fclose(host_.output);
    if (host_.pid > 0) ::waitpid(host_.pid, nullptr, 0);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  support::HostProgram host_;
  std::uint16_t port_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
  auto state = state::AppState::create();
  auto shell = std::make_shared<platform::HeadlessShell>(state);
  const std::string project_folder = (std::filesystem::temp_directory_path() / "korvane-mcp-bench-XXXXXX").string();
  std::string made = project_folder;
  if (::mkdtemp(made.data()) == nullptr) return 1;
  struct Removed {
    std::string folder;
    ~Removed() {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  } removed{made};
  // Each project made once, when first asked for.
  std::map<int, std::filesystem::path> projects;
  const auto open_project = [&](int tasks) {
    auto& root = projects[tasks];
    if (root.empty()) root = bench::make_bench_repository(made + "/" + std::to_string(tasks), tasks);
    return state->set_repo_path(root) && watch_project(shell, *state, root);
  };
  if (!open_project(kProjectTasks)) return 1;
  mcp::ToolTable tools;
  mcp::add_task_record_tools(tools);
  tools[std::string(kReadTool)].handler = [](const platform::AppHandlePtr&, const nlohmann::json&) {
    return mcp::ToolOutcome(mcp::tool_text_result("[]"));
  };
  // Its answer is kept, as a listing's is while nothing changed: the server answers it
  // on the POST's own thread.
  tools[std::string(kReadTool)].kept = [](const platform::AppHandlePtr&, const nlohmann::json&) {
    return std::optional<mcp::ToolOutcome>(mcp::tool_text_result("[]"));
  };
  mcp::AppDispatcherParts parts;
  parts.list_tools = [](const mcp::Caller& caller) { return mcp::list_tools_for(caller); };
  // As the application wires it: each kind of caller's listing written once and kept.
  parts.tools_list_text = [](const mcp::Caller& caller) { return mcp::kept_tools_list_text(caller); };
  mcp::ServerOptions options;
  options.token = std::string(kToken);
  options.dispatcher = std::make_shared<mcp::AppDispatcher>(shell, std::move(tools), std::move(parts));
  auto server = mcp::McpServer::start(std::move(options));
  if (!server) {
    std::fprintf(stderr, "%s\n", server.error().c_str());
    return 1;
  }
  const std::uint16_t port = (*server)->port();
  const Request requests[] = {
      {"read tool", "tools/call", R"({"name":")" + std::string(kReadTool) + R"(","arguments":{"task_id":"t-1"}})"},
      {"list tasks", "tools/call", R"({"name":"korvane_list_tasks","arguments":{}})"},
      {"tools/list", "tools/list", ""},
      {"initialize", "initialize", ""},
  };
  const std::string only = argc > 2 ? argv[2] : "";
  std::optional<Peer> peer;
  if (argc <= 3) peer.emplace();
  if (peer && peer->port() == 0) std::printf("the SDK peer did not start: korvane alone\n");
  for (const auto& request : requests) {
    if (!only.empty() && request.label != only) continue;
    const bool project_read = request.label == "list tasks";
    for (const int clients : {1, 64, 0}) {
      int tasks = kProjectTasks;
      if (clients == 0) {
        // The large project, from one client: the read that grows with the project.
        if (!project_read) continue;
        tasks = kLargeProjectTasks;
        if (!open_project(tasks)) return 1;
      }
      const int shown_clients = std::max(clients, 1);
      int client_rounds = shown_clients == 1 ? rounds : std::max(1, rounds / 10);
      if (project_read) client_rounds = std::max(1, client_rounds / 20);
      if (project_read) {
        // Beside the command, not the peer: the peer has no project to list.
        list_beside_command(shell, port, request, shown_clients, client_rounds, rounds, tasks, "korvane");
        if (clients == 0) {
          if (!state->stop_watcher()) return 1;
          list_beside_command(shell, port, request, shown_clients, client_rounds, rounds, tasks, "no watch");
        }
        continue;
      }
      const auto ours = measure(port, request, shown_clients, client_rounds, "korvane");
      if (!peer || peer->port() == 0) continue;
      const auto theirs = measure(peer->port(), request, clients, client_rounds, "sdk peer");
      if (ours && theirs) {
        std::printf("%-8s %-12s %3d clients: korvane / peer median %.2f, p99 %.2f\n", "ratio", request.label.c_str(),
                    clients, ours->median / theirs->median, ours->p99 / theirs->p99);
      }
    }
  }
  if (only.empty() || only == "in process") {
    for (const int tasks : {kProjectTasks, kLargeProjectTasks}) {
      if (!open_project(tasks)) return 1;
      read_tools_in_process(shell, tasks, std::max(5, rounds / 20));
    }
  }
  (*server)->stop();
  return 0;
}

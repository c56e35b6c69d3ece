// korvane-test-bridge: the application's own start-up road (its words, error
// reporting, containment, state, setup hook, exit steps) with the headless
// shell, bridged to a browser over loopback HTTP for browser tests. Built only
// with KORVANE_TEST_BRIDGE. It answers the agent CLI's hook words as the
// launcher does, prints "port=<port> token=<token>" on standard output once
// serving, and ends, with the application's exit steps, when its standard input closes.
// KORVANE_TEST_ASSETS names a built front-end folder to serve in place of the
// embedded one; KORVANE_TEST_PAGE_SENTRY_DSN, KORVANE_TEST_PAGE_POSTHOG_HOST and
// KORVANE_TEST_PAGE_POSTHOG_API_KEY replace what the served page reports with.
#ifndef KORVANE_TEST_BRIDGE
#error "the test transport is built only with KORVANE_TEST_BRIDGE=ON"
#endif

#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "agents/tokens/bearer_token.h"
#include "app/app_services.h"
#include "app/program_start.h"
#include "commands/table/command_table.h"
#include "knowledge/project_knowledge/launch_backoff.h"
#include "platform/app_context/build_settings.h"
#include "platform/app_context/page_reporting.h"
#include "platform/gtk/page_call.h"
#include "store/state/services_for_tests.h"
#include "store/state/state.h"
#include "test_bridge/bridge_server.h"
#include "test_bridge/event_hub.h"
#include "test_bridge/scripted_plugins.h"
#include "test_bridge/test_bridge_shell.h"

namespace {

// The page's reporting settings: the build's, each replaceable for a browser test that
// points the page at a loopback stand-in of the services (the back end keeps its own).
korvane::app_context::PageReporting page_reporting_under_test() {
  auto reporting = korvane::app_context::page_reporting(korvane::app_context::build_settings());
  const std::pair<const char*, std::string*> overrides[] = {
      {"KORVANE_TEST_PAGE_SENTRY_DSN", &reporting.crash_report_dsn},
      {"KORVANE_TEST_PAGE_POSTHOG_HOST", &reporting.analytics_host},
      {"KORVANE_TEST_PAGE_POSTHOG_API_KEY", &reporting.analytics_key}};
  for (const auto& [name, setting] : overrides) {
    if (const char* value = std::getenv(name); value != nullptr) *setting = value;
  }
  return reporting;
}

// {firstCallLimitMs, idleLimitMs}, each left as it is when absent; {} puts back
// the defaults. Only the stage-run limits of the state's services change.
void set_stage_run_limits(korvane::state::AppState& state, const nlohmann::json& args,
                          const korvane::platform::InvokeReply& reply) {
  korvane::app_services::Services services = *state.services();
  services.monitor_timings.stage_run = korvane::app_services::StageRunLimits{};
  auto& limits = services.monitor_timings.stage_run;
  if (args.is_object()) {
    if (auto limit = args.find("firstCallLimitMs"); limit != args.end() && limit->is_number_unsigned())
      limits.first_call_limit = std::chrono::milliseconds(limit->get<std::uint64_t>());
    if (auto limit = args.find("idleLimitMs"); limit != args.end() && limit->is_number_unsigned())
      limits.idle_limit = std::chrono::milliseconds(limit->get<std::uint64_t>());
  }
  korvane::state::ServicesForTests::replace(state, std::move(services));
  reply(true, "null");
}

// {inUseBytes, freeBytes, infoXml}: what malloc holds for the program's blocks (its arenas' and
// its own mappings'), what it holds free in its arenas, and its report of each arena
// (malloc_info), for a bench of the back end's memory.
void answer_malloc_stats(const korvane::platform::InvokeReply& reply) {
  const struct mallinfo2 info = mallinfo2();
  char* text = nullptr;
  std::size_t length = 0;
  std::string xml;
  if (FILE* report = open_memstream(&text, &length); report != nullptr) {
    (void)malloc_info(0, report);
    std::fclose(report);
    xml.assign(text, length);
    std::free(text);
  }
  reply(true,
        nlohmann::json{{"inUseBytes", info.uordblks + info.hblkhd}, {"freeBytes", info.fordblks}, {"infoXml", xml}}
            .dump());
}

// The bridge's shell: the headless loop behind the loopback HTTP server, which
// ends when standard input closes.
int run_bridge(korvane::app::ProgramStart& start) {
  using namespace korvane;
  auto state = start.state;
  const auto& context = start.context;
  auto events = std::make_shared<test_bridge::EventHub>();
  auto shell = std::make_shared<test_bridge::TestBridgeShell>(state, events);
  auto plugins = std::make_shared<test_bridge::ScriptedPlugins>(context, events);

  auto token = agent_tokens::generate_mcp_token();
  if (!token) {
    std::fprintf(stderr, "%s\n", token.error().c_str());
    return 1;
  }
  test_bridge::BridgeRoutes routes;
  routes.token = *token;
  routes.content_security_policy = context.content_security_policy;
  // A front end built after this program, for a browser test of it without a rebuild.
  if (const char* folder = std::getenv("KORVANE_TEST_ASSETS"); folder != nullptr) routes.asset_folder = folder;
  routes.page_reporting = page_reporting_under_test();
  routes.events = events;
  routes.invoke = [shell, plugins, state, &context](const std::string& command, const nlohmann::json& args,
                                                    platform::InvokeReply reply) {
    // A browser test shortens a stage run's limits for its own scenario and puts them back after.
    if (command == "test_set_stage_run_limits") return set_stage_run_limits(*state, args, reply);
    if (command == "test_malloc_stats") return answer_malloc_stats(reply);
    // A scenario that needs a fresh curator run starts with none held back by the runs before it.
    if (command == "test_forget_launch_backoff") {
      project_knowledge::curator_launch_backoff(*state).forget_all();
      project_knowledge::profile_extraction_backoff(*state).forget_all();
      return reply(true, "null");
    }
    platform::route_page_call(shell, {context.permissions, context.main_window.label, plugins->modules()}, command,
                              args, commands::dispatch_any_command, std::move(reply),
                              [plugins](const platform::bridge::PluginCall& call, const nlohmann::json& call_args,
                                        platform::InvokeReply& answer) { plugins->handle(call, call_args, answer); });
  };
  routes.set_dialog_answer = [plugins](nlohmann::json answer) { plugins->set_dialog_answer(std::move(answer)); };
  routes.records = [plugins] { return plugins->records(); };

  if (auto setup = start.setup_hook(shell); !setup) {
    std::fprintf(stderr, "setup failed: %s\n", setup.error().c_str());
    return 1;
  }
  start.on_run_event(shell, platform::RunEvent::Ready);

  auto server = test_bridge::BridgeServer::start(std::move(routes));
  if (!server) {
    std::fprintf(stderr, "%s\n", server.error().c_str());
    return 1;
  }
  std::printf("port=%u token=%s\n", static_cast<unsigned>((*server)->port()), token->c_str());
  std::fflush(stdout);

  std::thread([shell] {
    std::string ignored;
    while (std::getline(std::cin, ignored)) {}
    shell->stop_loop();
  }).detach();
  shell->run_loop();

  start.on_run_event(shell, platform::RunEvent::ExitRequested);
  start.on_run_event(shell, platform::RunEvent::Exit);
  (*server)->stop();
  return 0;
}

// The reapers and the guardian are the application's launcher beside this
// program, as in the application: a reaper reads its signals blocked, which
// holds only in a process of one thread, and this program has a second one
// before main. Without the launcher this program answers them itself.
std::filesystem::path launcher_beside() {
  std::error_code no_link;
  const auto launcher = std::filesystem::read_symlink("/proc/self/exe", no_link).parent_path() / "korvane";
  if (!no_link && std::filesystem::is_regular_file(launcher)) return launcher;
  return "/proc/self/exe";
}

}  // namespace

int main(int argc, char** argv) {
  // The application's own road, so what the browser scenarios start is held,
  // guarded and wound down as what builders start.
  return korvane::app::run_program(argc, argv, {.launcher = launcher_beside(), .run = run_bridge});
}

// A real analytics client in a temporary home, pointed at a stand-in service on
// 127.0.0.1 with short periods and limits, and the requests that reached it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/https_client/standin_http_server.h"
#include "base/logging/log_capture.h"
#include "support/scoped_env.h"
#include "support/session_processes.h"
#include "support/temp_folder.h"
#include "support/text_files.h"
#include "services/telemetry/analytics_client.h"

namespace korvane::telemetry {

namespace fs = std::filesystem;
using json = nlohmann::json;
using standin::StandinAnswer;
using standin::StandinHttpServer;

// The form of a project key: "phc_" and 44 letters and digits.
inline const std::string kTestApiKey = "phc_" + std::string(44, 'k');

class AnalyticsTest : public ::testing::Test {
 protected:
  support::TempFolder home_;
  support::ScopedEnv home_env_{"HOME", home_.path().string()};
  StandinHttpServer server_;

  fs::path folder() const { return home_.path() / ".korvane"; }

  // Periods long enough never to tick inside a test unless a test starts the
  // loops with shorter ones; limits short enough that a hang ends soon, yet
  // past what the loopback stand-in takes to answer on a loaded machine.
  AnalyticsOptions options() const {
    AnalyticsOptions options;
    options.host = server_.base_url();
    options.api_key = kTestApiKey;
    options.flush_period = std::chrono::hours(1);
    options.flag_period = std::chrono::hours(1);
    options.batch_limits.connect_timeout = std::chrono::seconds(5);
    options.batch_limits.total_timeout = std::chrono::seconds(3);
    options.flag_limits = options.batch_limits;
    return options;
  }

  std::shared_ptr<AnalyticsClient> make_client() { return make_client(options()); }
  std::shared_ptr<AnalyticsClient> make_client(AnalyticsOptions options) {
    auto client = AnalyticsClient::create(folder(), std::move(options));
    EXPECT_TRUE(client) << client.error();
    return client ? *client : nullptr;
  }

  // The bodies of the batches the service received, in order.
  std::vector<json> batches() const {
    std::vector<json> bodies;
    for (const auto& request : server_.requests_to("/batch")) bodies.push_back(json::parse(request.body));
    return bodies;
  }

  // The names of the events, in queue order.
  static std::vector<std::string> names(const std::vector<PostHogEvent>& events) {
    std::vector<std::string> found;
    for (const auto& event : events) found.push_back(event.event);
    return found;
  }
  // The last warning a capture saw.
  static logging::CapturedEvent last_warning(const logging::LogCapture& capture) {
    logging::CapturedEvent found{};
    for (const auto& event : capture.events()) {
      if (event.level == logging::Level::Warn) found = event;
    }
    return found;
  }

  std::string file(std::string_view name) const { return support::read_text(folder() / name); }

  // The messages of the warnings a capture saw, in order.
  static std::vector<std::string> warnings(const logging::LogCapture& capture) {
    std::vector<std::string> found;
    for (const auto& event : capture.events()) {
      if (event.level == logging::Level::Warn) found.push_back(event.message);
    }
    return found;
  }
};

}  // namespace korvane::telemetry

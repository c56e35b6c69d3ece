// A temporary project for the findings, coverage and briefing tests: HOME in
// a folder of its own (the keyed locks' files go there), findings and runs
// built in a line, the store files read back as the program reads them, and
// the warnings the store logs captured.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/logging/log_capture.h"
#include "records/review/finding.h"
#include "records/review/review.h"
#include "reviews/store/review_store.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::reviews::testing {

namespace fs = std::filesystem;

// Each test gets its own instance from GoogleTest, and with it a new project folder, HOME and log
// capture, so nothing carries over between tests. Data goes in either as records, through the
// store's save functions, or as raw text through write, which is how tests plant broken files. It
// comes back either through the store's loaders, which may log the warnings captured here, or as
// exact text.
class ReviewStoreFolderTest : public ::testing::Test {
 protected:
  fs::path root() const { return project_.path(); }
  fs::path store() const { return reviews_folder(root()); }
  fs::path file(const std::string& name) const { return store() / name; }
  // A missing file reads as "(none)", which keeps it apart from one that exists but is empty.
  std::string text(const std::string& name) const {
    return fs::exists(file(name)) ? support::read_text(file(name)) : std::string("(none)");
  }
  void write(const std::string& name, const std::string& content) { support::write_text(file(name), content); }

  static records::Finding finding(std::string id, std::string lens = "security", std::string file = "src/a.cpp",
                                  records::FindingStatus status = records::FindingStatus::open) {
    records::Finding f;
    f.id = std::move(id);
    f.review_id = "RUN-1";
    f.lens = std::move(lens);
    f.locator = {std::move(file), 3, std::nullopt, std::nullopt, "call(x);"};
    f.assertion = "claim of " + f.id;
    f.rationale = "why";
    f.status = status;
    f.fingerprint = "fp-" + f.id;
    f.first_seen_at = "2026-01-01T00:00:00Z";
    f.last_seen_at = "2026-01-01T00:00:00Z";
    return f;
  }
  void store_findings(const std::vector<records::Finding>& findings) {
    auto saved = save_findings(root(), findings);
    ASSERT_TRUE(saved) << saved.error();
  }
  std::vector<records::Finding> stored_findings() {
    auto findings = load_findings(root());
    EXPECT_TRUE(findings) << findings.error();
    return findings ? *findings : std::vector<records::Finding>{};
  }

  // Every leg takes the status and start time of the run, so a pending run has no start time on
  // itself or on its legs.
  static records::Review run(std::string id, records::ReviewScope scope, std::vector<std::string> lenses,
                             records::ReviewRunStatus status = records::ReviewRunStatus::running) {
    records::Review review;
    review.id = std::move(id);
    review.scope = std::move(scope);
    // Copied, not moved, because the loop below still reads the names to build the legs.
    review.lenses = lenses;
    review.status = status;
    review.created_at = "2026-01-01T00:00:00Z";
    if (status != records::ReviewRunStatus::pending) review.started_at = "2026-01-01T00:00:01Z";
    for (const auto& lens : lenses) review.legs.push_back({lens, status, review.started_at, std::nullopt});
    return review;
  }
  void store_runs(const std::vector<records::Review>& runs) {
    auto saved = save_reviews(root(), runs);
    ASSERT_TRUE(saved) << saved.error();
  }
  std::vector<records::Review> stored_runs() {
    auto runs = load_reviews(root());
    EXPECT_TRUE(runs) << runs.error();
    return runs ? *runs : std::vector<records::Review>{};
  }

  // The warnings logged with a message, in order.
  std::vector<logging::CapturedEvent> warnings(std::string_view message) const {
    std::vector<logging::CapturedEvent> found;
    // The message must match in full; details such as a line number are in the event's fields, not
    // in its text.
    for (const auto& event : capture_.second->events())
      if (event.message == message) found.push_back(event);
    return found;
  }

  support::TempFolder project_;
  support::TempFolder home_;
  // Members are initialised in the order they are declared, so home_ has to stand above this line,
  // which reads its path. In the same way logs_ must follow capture_.
  support::ScopedEnv home_env_{"HOME", home_.path().string()};
  // The first half is the pipeline that logs_ installs, the second the capture that warnings()
  // searches and a test may clear between cases.
  std::pair<std::shared_ptr<logging::Pipeline>, std::shared_ptr<logging::LogCapture>> capture_ =
      logging::LogCapture::pipeline();
  logging::ScopedThreadPipeline logs_{capture_.first};
};

}  // namespace korvane::reviews::testing

// Start-up of crash reporting, its guard and transactions.
#include "services/crash_reporting/error_reporting.h"

#include <utility>

#include "services/crash_reporting/anonymous_machine_id.h"
#include "services/crash_reporting/crash_report_client.h"
#include "services/crash_reporting/crash_user.h"
#include "services/crash_reporting/dsn.h"
#include "git/identity/identity_file.h"
#include "base/logging/crash_reporter.h"
#include "base/logging/init_logging.h"
#include "platform/dirs.h"

namespace korvane::crash_reporting {
namespace {

constexpr std::string_view kCrashFolderName = "crash-reports";

// The cached identity's user; the anonymous machine id without one.
CrashUser startup_user() {
  if (const auto path = identity::identity_file_path()) {
    if (const auto identity = identity::read_identity_file(*path)) return crash_reporter_user(*identity);
  }
  return CrashUser{anonymous_machine_id(), std::nullopt, std::nullopt};
}

}  // namespace

ErrorReportingGuard::ErrorReportingGuard(ClientOptions options, std::shared_ptr<CrashReportClient> client)
    : options_(std::move(options)), client_(std::move(client)) {}

ErrorReportingGuard::~ErrorReportingGuard() { release(); }

ErrorReportingGuard::ErrorReportingGuard(ErrorReportingGuard&& other) noexcept
    : options_(std::move(other.options_)), client_(std::move(other.client_)) {}

ErrorReportingGuard& ErrorReportingGuard::operator=(ErrorReportingGuard&& other) noexcept {
  if (this != &other) {
    release();
    options_ = std::move(other.options_);
    client_ = std::move(other.client_);
  }
  return *this;
}

void ErrorReportingGuard::release() {
  if (!client_) return;
  client_->close(options_.shutdown_timeout);
  if (current_crash_report_client() == client_) set_current_crash_report_client(nullptr);
  if (logging::installed_crash_reporter_client() == client_) logging::install_crash_reporter_client(nullptr);
  client_.reset();
}

bool ErrorReportingGuard::has_client() const { return client_ != nullptr; }

void ErrorReportingGuard::flush(std::chrono::milliseconds limit) const {
  if (client_) (void)client_->flush(limit);
}

ErrorReportingGuard init_error_reporting() { return init_error_reporting(init_sentry()); }

ErrorReportingGuard init_error_reporting(ClientOptions options) {
  // Only a client that will run gets a folder: a build without a DSN leaves no trace on disk.
  if (!options.crash_folder && parse_dsn(options.dsn)) {
    if (auto folder = platform::user_private_subdir(kCrashFolderName)) options.crash_folder = std::move(*folder);
  }
  auto client = CrashReportClient::start(options);
  if (client) {
    set_current_crash_report_client(client);
    logging::install_crash_reporter_client(client);
  }
  logging::init_logging();
  if (client) {
    client->set_user(startup_user());
    (void)client->send_pending_crashes();
  }
  return ErrorReportingGuard{std::move(options), std::move(client)};
}

Transaction::Transaction(std::string name, std::string operation, bool marked_sampled)
    : name_(std::move(name)), operation_(std::move(operation)) {
  if (auto client = current_crash_report_client()) {
    client_ = client;
    record_ = client->start_transaction(name_, operation_, marked_sampled);
  }
}

Transaction::~Transaction() = default;

void Transaction::bind_to_scope() {
  if (finished_ || !record_) return;
  if (auto client = client_.lock()) client->bind_transaction(record_);
}

void Transaction::finish() {
  if (finished_) return;
  finished_ = true;
  if (!record_) return;
  if (auto client = client_.lock()) client->finish_transaction(record_);
  record_.reset();
}

}  // namespace korvane::crash_reporting

// The one-time set-up of the process's logging pipeline.
#include "base/logging/init_logging.h"

#include <cstdlib>
#include <mutex>

#include "base/logging/console_writer.h"
#include "base/logging/crash_reporter.h"
#include "base/logging/pii_field_check.h"
#include "base/logging/pipeline.h"

namespace korvane::logging {

void init_logging() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto filter = Filter::from_env_value(std::getenv(kLogFilterVariable));
    bool colours = colours_from_no_color(std::getenv("NO_COLOR"));
    // The PII-shaped field check sees each event before the crash reporter does.
    std::vector<std::shared_ptr<LogLayer>> layers{
        std::make_shared<PiiBreadcrumbLayer>(process_crash_reporter()),
        std::make_shared<CrashReporterBridge>(process_crash_reporter()),
        ConsoleWriter::to_stderr(colours),
    };
    // Fails only when a pipeline is installed already; that one stays.
    (void)install_pipeline(std::make_shared<Pipeline>(std::move(filter), std::move(layers)));
  });
}

}  // namespace korvane::logging

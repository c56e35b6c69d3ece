// The terminate handler and the installation of the signal handlers.
#include "services/crash_reporting/crash_handlers.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <typeinfo>

#include "services/crash_reporting/pending_crash.h"
#include "platform/crash_signals.h"
#include "platform/dirs.h"
#include "platform/loaded_modules.h"

namespace korvane::crash_reporting {
namespace {

// Written once, when on_terminate is installed; null means there is no earlier handler to call.
std::terminate_handler g_previous_terminate = nullptr;

// __cxa_demangle allocates with malloc, hence std::free as the deleter. A name it cannot read is
// returned unchanged.
std::string demangled(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && readable ? std::string(readable.get()) : std::string(name);
}

[[noreturn]] void on_terminate() {
  std::string type = "std::terminate";
  std::string value = "terminate called without an active exception";
  // Rethrowing is how the type is found: a std::exception gives its dynamic type and what(), while
  // a thrown int gives "int" with the fixed text.
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& error) {
      type = demangled(typeid(error).name());
      value = error.what();
    } catch (...) {
      const std::type_info* thrown = abi::__cxa_current_exception_type();
      type = thrown ? demangled(thrown->name()) : "unknown exception";
      value = "uncaught exception";
    }
  }
  // This has to precede the previous handler, which does not return and whose abort triggers the
  // record.
  platform::set_crash_exception(type, value);
  // The previous handler (the runtime's prints what was thrown) aborts, and
  // the SIGABRT handler writes the record.
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

}  // namespace

bool install_crash_handlers(const std::filesystem::path& folder) {
  if (!platform::private_user_dir(folder)) return false;
  remove_unfinished_crash_records(folder);
  const bool installed = platform::install_crash_signal_handlers(
      platform::CrashRecordSetup{folder, crash_record_preamble(platform::loaded_modules())});
  if (!installed) return false;
  // The static initialiser runs once per process. A second set_terminate would return on_terminate
  // itself as the previous handler, and it would then call itself without end.
  static const bool terminate_installed = [] {
    g_previous_terminate = std::set_terminate(on_terminate);
    return true;
  }();
  return terminate_installed;
}

}  // namespace korvane::crash_reporting

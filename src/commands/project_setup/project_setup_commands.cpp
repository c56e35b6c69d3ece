// Each command hands its one call to the run that owns it.
#include "commands/project_setup/project_setup_commands.h"

#include <string>

#include "base/codec/record.h"
#include "commands/reply/command_area_table.h"
#include "knowledge/extraction_runs/design_extraction.h"
#include "knowledge/extraction_runs/ops_rules_extraction.h"
#include "knowledge/extraction_runs/profile_extraction.h"
#include "knowledge/project_setup/project_setup.h"
#include "store/state/state.h"

namespace korvane::commands {
namespace {

// Seven bodies share one shape: each passes the call's state, and for a start also the app handle,
// to its run's function, returns early on an error, and otherwise encodes the result as compact
// JSON text. The dispatcher gives the table to the shared worker frame, which finds the body by
// name and sends its text or error. No body reads an argument, yet the frame still refuses a call
// whose argument object doesn't parse.
Result<std::string> start_project_setup_command(const AreaCall& call) {
  return codec::to_compact(KORVANE_TRY(project_setup::start_project_setup(call.app, call.state)));
}

Result<std::string> start_profile_extraction_command(const AreaCall& call) {
  return codec::to_compact(KORVANE_TRY(extraction_runs::start_profile_extraction(call.app, call.state)));
}

Result<std::string> get_profile_extraction_status_command(const AreaCall& call) {
  return codec::to_compact(KORVANE_TRY(extraction_runs::profile_extraction_status(call.state)));
}

Result<std::string> start_ops_rules_extraction_command(const AreaCall& call) {
  return codec::to_compact(KORVANE_TRY(extraction_runs::start_ops_rules_extraction(call.app, call.state)));
}

Result<std::string> get_ops_rules_extraction_status_command(const AreaCall& call) {
  return codec::to_compact(KORVANE_TRY(extraction_runs::ops_rules_extraction_status(call.state)));
}

Result<std::string> start_design_extraction_command(const AreaCall& call) {
  return codec::to_compact(KORVANE_TRY(extraction_runs::start_design_extraction(call.app, call.state)));
}

// Despite the general name, this reports the design run alone; the other two runs have status
// commands of their own.
Result<std::string> get_extraction_status_command(const AreaCall& call) {
  return codec::to_compact(KORVANE_TRY(extraction_runs::design_extraction_status(call.state)));
}

// The queued job keeps only a span over this array, so it must outlive the call; at namespace
// scope it does.
constexpr AreaCommand kProjectSetupCommands[] = {
    {"start_project_setup", start_project_setup_command},
    {"start_profile_extraction", start_profile_extraction_command},
    {"get_profile_extraction_status", get_profile_extraction_status_command},
    {"start_ops_rules_extraction", start_ops_rules_extraction_command},
    {"get_ops_rules_extraction_status", get_ops_rules_extraction_status_command},
    {"start_design_extraction", start_design_extraction_command},
    {"get_extraction_status", get_extraction_status_command},
};

}  // namespace

// False means nothing was sent; true means the reply has been sent or will come from the worker.
bool dispatch_project_setup_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                    platform::InvokeReply& reply) {
  return dispatch_area_table_on_worker(app, request, reply, kProjectSetupCommands);
}

}  // namespace korvane::commands

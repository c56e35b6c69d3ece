// The builder as the crash reporter's user: who a report came from.
#pragma once

#include "services/crash_reporting/crash_event.h"
#include "git/identity/identity_file.h"

namespace korvane::crash_reporting {

// The user record of an identity: "github:<login>", "git-config:<first of
// login, email, display name>" or the anonymous machine id, with the display
// name as the username; only a git_config identity carries its e-mail.
CrashUser crash_reporter_user(const identity::BuilderIdentity& identity);

// Makes it the user of the crash reporter's current scope (every later report
// carries it). Does nothing while no crash-reporting client runs.
void set_crash_reporter_user(const CrashUser& user);

}  // namespace korvane::crash_reporting

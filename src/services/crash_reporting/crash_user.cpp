// The crash reporter's user from a builder identity, and setting it on the
// running client's scope.
#include "services/crash_reporting/crash_user.h"

#include "services/crash_reporting/anonymous_machine_id.h"
#include "services/crash_reporting/crash_report_client.h"

namespace korvane::crash_reporting {

CrashUser crash_reporter_user(const identity::BuilderIdentity& identity) {
  CrashUser user;
  user.username = identity.display_name;
  switch (identity.source) {
    case records::IdentitySource::github: user.id = "github:" + identity.login.value_or(""); break;
    case records::IdentitySource::git_config:
      user.id = "git-config:" + (identity.login   ? *identity.login
                                 : identity.email ? *identity.email
                                                  : identity.display_name);
      user.email = identity.email;
      break;
    case records::IdentitySource::device_id: user.id = anonymous_machine_id(); break;
  }
  return user;
}

void set_crash_reporter_user(const CrashUser& user) {
  if (auto client = current_crash_report_client()) client->set_user(user);
}

}  // namespace korvane::crash_reporting

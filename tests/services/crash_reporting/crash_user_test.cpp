// The reports' user: from each kind of builder identity, and the anonymous
// machine id that stands in without one.
#include "services/crash_reporting/crash_user.h"

#include <gtest/gtest.h>

#include "services/crash_reporting/anonymous_machine_id.h"

namespace korvane::crash_reporting {
namespace {

// Builds an identity in which only the source and the three personal fields vary. The resolution
// time is a constant, as no expected user depends on it.
identity::BuilderIdentity identity_of(records::IdentitySource source, std::optional<std::string> login,
                                      std::string display_name, std::optional<std::string> email) {
  identity::BuilderIdentity identity;
  identity.source = source;
  identity.login = std::move(login);
  identity.display_name = std::move(display_name);
  identity.email = std::move(email);
  identity.resolved_at = "2026-07-29T16:23:02Z";
  return identity;
}

TEST(CrashReporterUser, EachSourceNamesTheBuilderItsOwnWay) {
  using records::IdentitySource;
  struct Case {
    const char* what;
    identity::BuilderIdentity identity;
    CrashUser user;
  };
  const Case cases[] = {
      {"github keeps no e-mail",
       identity_of(IdentitySource::github, "ann", "Ann", "ann@example.com"),
       {"github:ann", "Ann", std::nullopt}},
      {"github without a login",
       identity_of(IdentitySource::github, std::nullopt, "Ann", std::nullopt),
       {"github:", "Ann", std::nullopt}},
      {"git_config by login",
       identity_of(IdentitySource::git_config, "ann", "Ann", "ann@example.com"),
       {"git-config:ann", "Ann", "ann@example.com"}},
      {"git_config by e-mail",
       identity_of(IdentitySource::git_config, std::nullopt, "Ann", "ann@example.com"),
       {"git-config:ann@example.com", "Ann", "ann@example.com"}},
      {"git_config by display name",
       identity_of(IdentitySource::git_config, std::nullopt, "Ann", std::nullopt),
       {"git-config:Ann", "Ann", std::nullopt}},
      {"device_id",
       identity_of(IdentitySource::device_id, "ann", "Ann", "ann@example.com"),
       {anonymous_machine_id(), "Ann", std::nullopt}},
  };
  for (const Case& c : cases) {
    // Compares id, name and e-mail together, so an e-mail that slips through fails the case as
    // surely as a wrong id.
    EXPECT_EQ(crash_reporter_user(c.identity), c.user) << c.what;
  }
}

// Works on given host names, which keeps the result independent of the machine that runs the test.
TEST(AnonymousMachineId, SixteenHexDigitsStablePerHostAndNotTheName) {
  const std::string id = anonymous_machine_id_of("ann-laptop");
  EXPECT_EQ(id.size(), 16u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The same name must give the same id on a second call; a random or time-based part would make
  // one machine look like several users.
  EXPECT_EQ(anonymous_machine_id_of("ann-laptop"), id);
  EXPECT_NE(anonymous_machine_id_of("bob-laptop"), id);
  EXPECT_EQ(anonymous_machine_id_of("").size(), 16u);
  // Bytes that are not UTF-8 are replaced before hashing, as the replacement character would be.
  EXPECT_EQ(anonymous_machine_id_of("ann\xff"), anonymous_machine_id_of("ann\xef\xbf\xbd"));
}

}  // namespace
}  // namespace korvane::crash_reporting

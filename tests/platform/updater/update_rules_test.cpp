// The rules around the download: version order, which addresses may be
// fetched, and the limits that keep a bad server from holding the updater.
#include <gtest/gtest.h>

#include "release_fixture.h"
#include "support/scoped_env.h"
#include "tls_loopback_server.h"
#include "platform/updater/https_fetch.h"
#include "platform/updater/minisign.h"
#include "platform/updater/update_url.h"
#include "platform/updater/version_order.h"

namespace korvane::updater::testing {
namespace {

TEST(VersionOrder, ComparesReleasesAndPreReleases) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  for (const Case& c : {
           // Numbers compare as numbers, so 1.3.10 is above 1.3.9. Missing parts count as zero,
           // and so does a part that is not a number: 1.x.2 reads as 1.0.2. Build text after + is
           // ignored. A pre-release sorts below its release, its numeric parts sort below words,
           // and a shorter one sorts below its own extension.
           Case{"1.3.1", "1.3.0", 1},
           Case{"1.4.0", "1.3.9", 1},
           Case{"1.3.10", "1.3.9", 1},
           Case{"2.0.0", "10.0.0", -1},
           Case{"1.3.0", "1.3.0", 0},
           Case{"1.3", "1.3.0", 0},
           Case{"1.3.0.1", "1.3", 1},
           Case{"v1.4.0", "1.3.0", 1},
           Case{"1.3.0+build.7", "1.3.0", 0},
           Case{"1.3.0-rc.1", "1.3.0", -1},
           Case{"1.4.0-rc.1", "1.3.0", 1},
           Case{"1.3.0-rc.2", "1.3.0-rc.10", -1},
           Case{"1.3.0-alpha", "1.3.0-alpha.1", -1},
           Case{"1.3.0-1", "1.3.0-alpha", -1},
           Case{"1.x.2", "1.0.1", 1},
           Case{"", "0.0.0", 0},
       }) {
    const int order = compare_versions(c.a, c.b);
    // Only the sign of the result counts, so it is reduced to 1, 0 or -1: a result of 7 gives 1 -
    // 0 = 1, and -3 gives 0 - 1 = -1.
    EXPECT_EQ((order > 0) - (order < 0), c.sign) << c.a << " against " << c.b;
    // Swapping the two versions must flip the sign, or the answer would depend on which side the
    // running version stands.
    const int reverse = compare_versions(c.b, c.a);
    EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign) << c.b << " against " << c.a;
  }
}

TEST(UpdateUrl, AllowsHttpsAnywhereAndPlainHttpOnlyOnLoopbackAddresses) {
  struct Case {
    const char* url;
    bool allowed;
  };
  for (const Case& c : {
           // Plain http is accepted for the whole 127.x.x.x range and for ::1, given as numbers. A
           // user name, a fragment, an empty host or a port above 65535 is refused even with
           // https.
           Case{"https://releases.example.com/latest.json", true},
           Case{"https://releases.example.com:8443/a/b?c=d", true},
           Case{"http://127.0.0.1:4567/latest.json", true},
           Case{"http://127.9.9.9/latest.json", true},
           Case{"http://[::1]:4567/latest.json", true},
           Case{"http://releases.example.com/latest.json", false},
           Case{"http://localhost:4567/latest.json", false},  // a name could resolve anywhere
           Case{"http://10.0.0.1/latest.json", false},
           Case{"ftp://releases.example.com/latest.json", false},
           Case{"https://user@releases.example.com/latest.json", false},
           Case{"https://releases.example.com/latest.json#x", false},
           Case{"https://:443/latest.json", false},
           Case{"https://releases.example.com:99999/", false},
           Case{"releases.example.com/latest.json", false},
       }) {
    EXPECT_EQ(parse_update_url(c.url).has_value(), c.allowed) << c.url;
  }
  auto parsed = parse_update_url("https://releases.example.com/latest.json");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->host, "releases.example.com");
  // The address names no port, so this is the https default.
  EXPECT_EQ(parsed->port, 443);
  EXPECT_EQ(parsed->target, "/latest.json");
  // The host is the same and only the scheme drops to http, so the refusal is about the scheme
  // alone.
  auto redirect = resolve_redirect(*parsed, "http://releases.example.com/korvane");
  EXPECT_FALSE(redirect) << "a redirect may not leave https";
}

TEST(PublicKey, ReadsTheBuildSettingAndRefusesAnythingElse) {
  const SigningKey key = make_signing_key();
  auto parsed = parse_public_key_setting(public_key_setting(key));
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->key_id, key.key_id);
  EXPECT_EQ(parsed->key, key.public_key);
  // Base64 turns 3 bytes into 4 characters, so 152 characters hold a file of 112 to 114 bytes. The
  // length is the same for any key: the key line encodes 2 + 8 + 32 = 42 bytes, which is 56
  // characters.
  EXPECT_EQ(public_key_setting(key).size(), 152u) << "the length the build setting has";
  // The first value fails at the outer base64. The second decodes to a file whose key line holds 3
  // bytes where 42 are needed.
  for (const std::string& bad :
       {std::string("not base64!"), base64_encode("untrusted comment: x\nAAAA\n"), std::string()})
    EXPECT_FALSE(parse_public_key_setting(bad)) << bad;
}

class FetchLimitsTest : public ReleaseFixture {};

TEST_F(FetchLimitsTest, AServerThatNeverAnswersIsGivenUp) {
  // The last value makes the server take the request and never answer, so only the step timeout
  // can end the call. At 300 milliseconds the test stays short.
  server_.serve("/latest.json", {200, "", {}, true});
  FetchLimits limits;
  limits.step_timeout = std::chrono::milliseconds(300);
  auto fetched = https_get(server_.url("/latest.json"), limits, "korvane-desktop/1.3.0");
  ASSERT_FALSE(fetched);
  EXPECT_NE(fetched.error().find("did not answer in time"), std::string::npos) << fetched.error();
}

TEST_F(FetchLimitsTest, AnAnswerAboveTheCapIsRefused) {
  server_.serve("/big", {200, std::string(4096, 'x'), {}, false});
  FetchLimits limits;
  // The body is 4096 bytes, four times this cap, and the result is an error rather than the first
  // 1024 bytes.
  limits.max_body = 1024;
  auto fetched = https_get(server_.url("/big"), limits, "korvane-desktop/1.3.0");
  ASSERT_FALSE(fetched);
  EXPECT_NE(fetched.error().find("larger than allowed"), std::string::npos) << fetched.error();
}

TEST_F(FetchLimitsTest, AFailedStatusAndAMissingReleaseAreReported) {
  FetchLimits limits;
  auto missing = https_get(server_.url("/nothing"), limits, "korvane-desktop/1.3.0");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("the server answered 404"), std::string::npos) << missing.error();

  // The manifest is valid but lists only another platform, so the failure names both the version
  // and the platform that was looked for.
  server_.serve("/latest.json", {200, R"({"version":"1.4.0","platforms":{"windows-x86_64":{}}})", {}, false});
  UpdaterPlugin plugin(settings());
  auto offer = plugin.run("check", nlohmann::json::object(), {});
  ASSERT_FALSE(offer);
  EXPECT_EQ(offer.error(), "The update 1.4.0 has no release for " + current_platform());

  // A 200 status alone is not enough: the body has to parse as a JSON object. The plug-in is the
  // same one, so the earlier failure does not stop it from asking again.
  server_.serve("/latest.json", {200, "<html>", {}, false});
  auto broken = plugin.run("check", nlohmann::json::object(), {});
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "The update manifest is not a JSON object");
}

TEST_F(FetchLimitsTest, HttpsNeverFallsBackToPlainText) {
  // The loopback server speaks no TLS: the handshake fails, nothing is read in the clear.
  server_.serve("/latest.json", {200, "{}", {}, false});
  std::string url = server_.url("/latest.json");
  // Only the first four characters, "http", are replaced, so the address keeps its host and port
  // and leads to the same plain-text server.
  url.replace(0, 4, "https");
  FetchLimits limits;
  limits.step_timeout = std::chrono::seconds(5);
  auto fetched = https_get(url, limits, "korvane-desktop/1.3.0");
  ASSERT_FALSE(fetched);
  EXPECT_NE(fetched.error().find("the secure connection failed"), std::string::npos) << fetched.error();
}

TEST(SecureFetch, RefusesACertificateTheSystemDoesNotTrust) {
  TlsLoopbackServer server;
  FetchLimits limits;
  limits.step_timeout = std::chrono::seconds(5);
  auto fetched = https_get(server.url("/latest.json"), limits, "korvane-desktop/1.3.0");
  ASSERT_FALSE(fetched);
  EXPECT_NE(fetched.error().find("the secure connection failed"), std::string::npos) << fetched.error();
  EXPECT_NE(fetched.error().find("certificate verify failed"), std::string::npos) << fetched.error();
  // The client breaks off while checking the certificate, so the server never sees a finished
  // handshake and no request is sent.
  EXPECT_EQ(server.handshakes(), 0);
}

TEST(SecureFetch, FetchesFromATrustedServerOnlyWhenTheCertificateNamesIt) {
  support::TempFolder folder;
  FetchLimits limits;
  limits.step_timeout = std::chrono::seconds(5);
  struct Case {
    const char* certified;
    bool fetched;
  };
  for (const Case& c : {Case{"127.0.0.1", true}, Case{"127.0.0.2", false}}) {
    SCOPED_TRACE(c.certified);
    TlsLoopbackServer server(c.certified);
    const auto trusted = folder.path() / (std::string(c.certified) + ".pem");
    support::write_text(trusted, server.certificate_pem());
    // OpenSSL takes its trusted certificates from the file this variable names, so it has to be
    // set before the fetch. Each round has its own server, certificate and file.
    support::ScopedEnv trust("SSL_CERT_FILE", trusted.string());
    auto fetched = https_get(server.url("/latest.json"), limits, "korvane-desktop/1.3.0");
    if (c.fetched) {
      ASSERT_TRUE(fetched) << fetched.error();
      EXPECT_EQ(*fetched, "{}");
    } else {
      ASSERT_FALSE(fetched);
      // A wrong address is reported as a failed verification, with the same words as an untrusted
      // certificate.
      EXPECT_NE(fetched.error().find("certificate verify failed"), std::string::npos) << fetched.error();
    }
  }
}

}  // namespace
}  // namespace korvane::updater::testing

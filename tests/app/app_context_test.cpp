// The application context: the policy text, the permission set and its check,
// the shell's open-target rule, and how the app protocol answers paths.
#include "platform/app_context/app_context.h"

#include <gtest/gtest.h>

#include "platform/app_context/embedded_assets.h"
#include "platform/app_context/permission_set.h"
#include "base/percent_decoding.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <set>

namespace korvane::app_context {
namespace {

// Pins what the window may load, call and open: the policy text, the window settings, the command
// check, the link rule and the embedded assets. The tests call free functions directly and share
// no fixture. Policy and assets meet in the script hashes: complete_policy adds given hashes to
// script-src, and the asset test recomputes the store's hashes with sha256_token from the served
// bytes. Policies are compared as whole strings, so the order of directives and hosts counts.
TEST(Policy, HostsLeftEmptyAreLeftOutAndGivenOnesStandByRole) {
  EXPECT_EQ(content_security_policy(BuildSettings{}),
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data: https:; connect-src 'self' http://127.0.0.1:*; worker-src 'self' blob:");
  BuildSettings full;
  full.analytics_host = "a.example";
  full.analytics_assets_host = "assets.example";
  full.crash_report_domain = "crash.example";
  full.crash_report_ingest_domain = "ingest.crash.example";
  full.crash_report_regional_domain = "de.ingest.crash.example";
  full.release_host = "releases.example";
  EXPECT_EQ(content_security_policy(full),
            "default-src 'self'; script-src 'self' https://a.example https://assets.example; "
            "style-src 'self' 'unsafe-inline'; img-src 'self' data: https:; "
            "connect-src 'self' http://127.0.0.1:* https://a.example https://assets.example "
            "https://*.crash.example https://*.ingest.crash.example https://*.de.ingest.crash.example "
            "https://releases.example; worker-src 'self' blob:");
  // Hashes are appended at the end of script-src in the order given, and the directives around it
  // stay unchanged.
  EXPECT_EQ(complete_policy("default-src 'self'; script-src 'self'; style-src 'self'", {"'sha256-A'", "'sha256-B'"}),
            "default-src 'self'; script-src 'self' 'sha256-A' 'sha256-B'; style-src 'self'");
}

TEST(Context, TheWindowAndTheUpdaterFollowTheBuild) {
  AppContext context = build_app_context();
  EXPECT_EQ(context.main_window.label, "main");
  EXPECT_EQ(context.main_window.title, "korvane");
  EXPECT_EQ(context.main_window.width, 1280);
  EXPECT_EQ(context.main_window.height, 800);
  EXPECT_EQ(context.main_window.min_width, 960);
  EXPECT_EQ(context.main_window.min_height, 600);
  EXPECT_TRUE(context.main_window.maximized);
  // A build with a development address may show another page, so the URL is checked only when
  // there is none.
  if (context.dev_url.empty()) {
    EXPECT_EQ(context.main_window.url, "korvane://localhost/index.html");
  }
  // Without a release host and key the updater has nothing to ask.
  if (build_settings().updater_public_key.empty()) {
    EXPECT_TRUE(context.updater.endpoints.empty());
  }
  // Four bytes make a pixel, so index 3 is the alpha value of the first one.
  EXPECT_EQ(context.window_icon[3], 0);                       // the rounded corner is clear
  // Row 8, column 8 of an icon 16 pixels wide: (8 * 16 + 8) * 4 + 3 = 547, the alpha byte of that
  // pixel.
  EXPECT_EQ(context.window_icon[(8 * 16 + 8) * 4 + 3], 255);  // the middle is solid
}

TEST(Permissions, TheSetGrantsExactlyTheListedShellCommands) {
  PermissionSet set = resolved_permission_set();
  // The exact count catches a grant that the table below does not name; adding or removing a
  // permission means changing this number.
  EXPECT_EQ(set.allowed.size(), 102u);
  struct Case {
    const char* command;
    const char* window;
    bool local;
    bool allowed;
  };
  // Refusals come in three kinds: a command that is not granted, a granted one from another
  // window, and a granted one from a caller that is not local.
  const Case cases[] = {
      {"plugin:window|set_title", "main", true, true},
      {"plugin:window|is_focused", "main", true, true},
      {"plugin:process|restart", "main", true, true},
      {"plugin:dialog|open", "main", true, true},
      {"plugin:dialog|message", "main", true, true},
      {"plugin:shell|open", "main", true, true},
      {"plugin:event|listen", "main", true, true},
      {"plugin:updater|download_and_install", "main", true, true},
      {"plugin:window|close", "main", true, false},
      {"plugin:window|set_size", "main", true, false},
      {"plugin:process|exit", "main", true, false},
      {"plugin:shell|execute", "main", true, false},
      {"plugin:shell|spawn", "main", true, false},
      {"plugin:webview|set_webview_size", "main", true, false},
      {"plugin:window|set_title", "other", true, false},
      {"plugin:window|set_title", "main", false, false},
      {"approve_stage", "main", true, true},
      {"approve_stage", "main", false, false},
  };
  for (const auto& c : cases) {
    auto verdict = check_command(set, c.command, c.window, c.local);
    EXPECT_EQ(verdict.has_value(), c.allowed) << c.command << " " << c.window << " " << c.local;
    // The expectation above does not stop the test, so error() is read only when the verdict
    // really holds one. The message is the same whatever the reason for the refusal.
    if (!c.allowed && !verdict) {
      EXPECT_EQ(verdict.error(), std::string("Command ") + c.command + " not allowed by ACL");
    }
  }
}

TEST(Permissions, WindowPatternsAreGlobs) {
  EXPECT_TRUE(label_matches("main", "main"));
  // A pattern has to cover the whole label, so a matching start is not enough without a star.
  EXPECT_FALSE(label_matches("main", "main2"));
  EXPECT_TRUE(label_matches("main*", "main2"));
  EXPECT_TRUE(label_matches("m?in", "main"));
  // An empty pattern does not act as a wildcard.
  EXPECT_FALSE(label_matches("", "main"));
}

TEST(Permissions, ShellOpenTakesOnlyWebMailAndPhoneTargets) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.com/page", true},
      {"http://example.com", true},
      {"mailto:someone@example.com", true},
      {"tel:12345", true},
      {"/etc/passwd", false},
      {"file:///etc/passwd", false},
      {"https://", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com", false},
  };
  for (auto [target, allowed] : cases) EXPECT_EQ(shell_open_target_allowed(target), allowed) << target;
}

std::string sha256_token(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  // A digest of 32 bytes becomes 44 Base64 characters and a closing NUL, 45 bytes in all, so 64 is
  // enough.
  unsigned char encoded[64];
  // The returned length leaves out the NUL, so the string below takes exactly the 44 characters.
  const int length = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(encoded), length) + "'";
}

TEST(Assets, DamagedStreamsDecodeToNothing) {
  const EmbeddedAsset* index = find_asset("/index.html");
  ASSERT_NE(index, nullptr);
  // The data is binary and may contain zero bytes, so the view takes its length from
  // compressed_size.
  const std::string_view whole(index->data, index->compressed_size);
  ASSERT_TRUE(decompress_brotli(whole));
  // A stream cut in half must fail as a whole and not hand back the part that could be decoded.
  EXPECT_FALSE(decompress_brotli(whole.substr(0, whole.size() / 2)));
  std::string flipped(whole);
  // XOR with a value other than zero is sure to change the byte. Brotli carries no checksum, so
  // the damaged stream may still decode; the test then only asks that the result differs.
  flipped[flipped.size() / 2] ^= 0x5a;
  auto decoded = decompress_brotli(flipped);
  EXPECT_TRUE(!decoded || *decoded != *decompress_brotli(whole));
  EXPECT_FALSE(decompress_brotli("not brotli at all"));
}

TEST(Assets, PathsWithoutAFileAnswerWithTheDocument) {
  ASSERT_NE(find_asset("/index.html"), nullptr);
  // In the last path %69 decodes to "i", so it names the real file. The unknown ones, even a
  // missing script, get the document and not an error.
  for (const char* path : {"/", "", "/index.html", "/tasks/42", "/assets/missing-0000.js", "/index", "/%69ndex.html"}) {
    auto served = serve_asset(path);
    ASSERT_TRUE(served) << path;
    EXPECT_EQ(served->key, "/index.html") << path;
    EXPECT_TRUE(served->is_html);
    EXPECT_EQ(served->mime_type, "text/html; charset=utf-8");
  }
  // Every script of the store is hashed for the policy, and nothing else is.
  std::set<std::string> expected;
  for (const auto& asset : embedded_assets()) {
    auto served = serve_asset(asset.path);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->key, asset.path);
    // The served bytes are decompressed, so they are measured against size and not
    // compressed_size.
    EXPECT_EQ(served->bytes.size(), asset.size);
    if (std::string_view(asset.mime_type).starts_with("text/javascript")) expected.insert(sha256_token(served->bytes));
  }
  EXPECT_EQ(std::set<std::string>(script_hashes().begin(), script_hashes().end()), expected);
  // The set above would hide a hash listed twice; comparing the sizes reveals it.
  EXPECT_EQ(script_hashes().size(), expected.size());
  EXPECT_TRUE(inline_hashes("/index.html").empty());
  // Eight characters of opening quote and "sha256-", 44 of Base64 and the closing quote make 53.
  for (const auto& hash : script_hashes()) EXPECT_EQ(hash.size(), 53u) << hash;
}

TEST(Assets, PercentDecodingLeavesBrokenEscapesAlone) {
  EXPECT_EQ(percent_decode("/a%20b"), "/a b");
  EXPECT_EQ(percent_decode("/100%"), "/100%");
  // "%zz" has no hex digits and "%4" has only one, so both are copied through unchanged.
  EXPECT_EQ(percent_decode("/%zz%4"), "/%zz%4");
  EXPECT_EQ(percent_decode("%2F%2f"), "//");
}

}  // namespace
}  // namespace korvane::app_context

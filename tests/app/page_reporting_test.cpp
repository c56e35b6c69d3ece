// The page's reporting settings: taken from the back end's own build settings and
// written into every document the app protocol serves, and into nothing else.
#include "platform/app_context/page_reporting.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/app_context/app_context.h"
#include "platform/app_context/build_settings.h"
#include "platform/app_context/embedded_assets.h"

namespace korvane::app_context {
namespace {

// The values fill the members in the order crash channel, host, key, the same order in which the
// elements appear in the expected text below.
const PageReporting kEverySetting{"https://0123@o1.ingest.example/7", "https://eu.i.example", "phc_key"};
// Written out by hand instead of built from kEverySetting, so the names, the order, the quoting
// and the lack of blanks between elements are all fixed here. The comparisons are byte for byte,
// so a changed writer needs this text changed with it.
const std::string kEveryMeta =
    "<meta name=\"korvane-crash-report-dsn\" content=\"https://0123@o1.ingest.example/7\">"
    "<meta name=\"korvane-analytics-host\" content=\"https://eu.i.example\">"
    "<meta name=\"korvane-analytics-key\" content=\"phc_key\">";

TEST(PageReporting, SettingsComeFromTheBackEndsOwn) {
  BuildSettings settings;
  // A decoy: BuildSettings has two host members, and the page's analytics_host must come from
  // analytics_api_host. Were this one picked up instead, the result would read "csp-only.example"
  // and the host check below would fail.
  settings.analytics_host = "csp-only.example";
  settings.crash_report_dsn = "https://k@o2.ingest.example/3";
  settings.analytics_api_host = "https://eu.i.example";
  settings.analytics_api_key = "phc_x";
  const auto reporting = page_reporting(settings);
  EXPECT_EQ(reporting.crash_report_dsn, "https://k@o2.ingest.example/3");
  EXPECT_EQ(reporting.analytics_host, "https://eu.i.example");
  EXPECT_EQ(reporting.analytics_key, "phc_x");
}

// Each case compares the whole document, so anything moved or lost elsewhere shows as well. The
// place is chosen by falling back: before the head's closing tag, else after its opening tag, else
// after the doctype, else at the very start. An empty setting writes no element, which is why a
// case with only a key expects a single one.
TEST(PageReporting, MetaElementsGoIntoTheHead) {
  struct Case {
    const char* name;
    std::string document;
    PageReporting reporting;
    std::string expected;
  };
  const Case cases[] = {
      {"nothing configured leaves the document as it is",
       "<html><head><title>korvane</title></head></html>",
       {},
       "<html><head><title>korvane</title></head></html>"},
      {"every setting", "<head><title>korvane</title></head><body></body>", kEverySetting,
       "<head><title>korvane</title>" + kEveryMeta + "</head><body></body>"},
      {"only the crash channel",
       "<head></head>",
       {"https://k@h.example/1", "", ""},
       "<head><meta name=\"korvane-crash-report-dsn\" content=\"https://k@h.example/1\"></head>"},
      {"a closing tag in capitals",
       "<HEAD></HEAD>",
       {"", "", "phc_k"},
       "<HEAD><meta name=\"korvane-analytics-key\" content=\"phc_k\"></HEAD>"},
      {"a closing tag with a blank before its end",
       "<head></head\n>",
       {"", "", "phc_k"},
       "<head><meta name=\"korvane-analytics-key\" content=\"phc_k\"></head\n>"},
      // Without the closing tag the head is left open: the elements follow its opening tag, and
      // the closing tag of a <header> is not the head's.
      {"a head left open, a header in the body",
       "<!doctype html><head lang=\"en\"><title>k</title><body><header>h</header>",
       {"", "", "phc_k"},
       "<!doctype html><head lang=\"en\"><meta name=\"korvane-analytics-key\" "
       "content=\"phc_k\"><title>k</title><body><header>h</header>"},
      {"a header but no head",
       "<!DOCTYPE html>\n<html><body><header>h</header></body></html>",
       {"", "", "phc_k"},
       "<!DOCTYPE html><meta name=\"korvane-analytics-key\" "
       "content=\"phc_k\">\n<html><body><header>h</header></body></html>"},
      // After the doctype, so the document keeps its standards mode.
      {"a doctype and no head",
       "<!doctype html><div id=\"root\"></div>",
       {"", "", "phc_k"},
       "<!doctype html><meta name=\"korvane-analytics-key\" content=\"phc_k\"><div id=\"root\"></div>"},
      {"neither a head nor a doctype",
       "<div id=\"root\"></div>",
       {"", "", "phc_k"},
       "<meta name=\"korvane-analytics-key\" content=\"phc_k\"><div id=\"root\"></div>"},
      {"quotes and markup stay inside the attribute",
       "<head></head>",
       {"", "", "a\"b'<c>&d"},
       "<head><meta name=\"korvane-analytics-key\" content=\"a&quot;b&#39;&lt;c&gt;&amp;d\"></head>"},
  };
  // The comparison does not stop the loop, so one run lists each failing case by its name.
  for (const auto& c : cases) EXPECT_EQ(with_page_reporting(c.document, c.reporting), c.expected) << c.name;
}

TEST(PageReporting, TheAppProtocolWritesThemIntoDocumentsOnly) {
  // Both requests get the same policy text, so a difference between the two answers can only come
  // from the reporting settings.
  const std::string policy = content_security_policy(BuildSettings{});
  auto plain = answer_app_request("/", policy, PageReporting{});
  auto reporting = answer_app_request("/", policy, kEverySetting);
  // Both answers are dereferenced below, so the test has to end here if either is empty.
  ASSERT_TRUE(plain && reporting);
  // Empty settings must leave the embedded page byte for byte as it is. This also makes
  // plain->bytes a sound input for the comparison that follows.
  EXPECT_EQ(plain->bytes, serve_asset("/")->bytes);
  EXPECT_EQ(reporting->bytes, with_page_reporting(plain->bytes, kEverySetting));
  // The comparison above uses the same function on both sides and would pass wherever the elements
  // went. This one checks the real page: they must stand directly before its closing head tag, not
  // at one of the fallback places.
  EXPECT_NE(reporting->bytes.find(kEveryMeta + "</head>"), std::string::npos);
  // The meta elements are no scripts: the policy is the same either way.
  EXPECT_EQ(reporting->content_security_policy, plain->content_security_policy);

  for (const auto& asset : embedded_assets()) {
    // Matched by prefix, so a type with a parameter after it, such as a charset, still counts as a
    // document and is skipped.
    if (std::string_view(asset.mime_type).starts_with("text/html")) continue;
    auto served = answer_app_request(asset.path, policy, kEverySetting);
    ASSERT_TRUE(served) << asset.path;
    // Full settings were passed, yet a script, style or image must come out unchanged; inserted
    // markup would corrupt it.
    EXPECT_EQ(served->bytes, serve_asset(asset.path)->bytes) << asset.path;
  }

  // Without settings of its own, a server gives the page this build's.
  auto built = answer_app_request("/", policy);
  ASSERT_TRUE(built);
  // The expected text is worked out from the build's own settings, so the check holds for a build
  // with reporting configured and for one without, where both sides are the plain page.
  EXPECT_EQ(built->bytes, with_page_reporting(plain->bytes, page_reporting(build_settings())));
}

}  // namespace
}  // namespace korvane::app_context

// The page's reporting settings, carried into the served document as meta elements.
#include "platform/app_context/page_reporting.h"

#include <string_view>
#include <utility>

#include "base/ascii_case.h"

namespace korvane::app_context {
namespace {

std::string meta_attribute_text(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

void add_reporting_meta(std::string& elements, std::string_view name, const std::string& value) {
  if (value.empty()) return;
  elements += "<meta name=\"";
  elements += name;
  elements += "\" content=\"";
  elements += meta_attribute_text(value);
  elements += "\">";
}

bool ends_tag_name(char c) {
  return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Where the tag `open` ("<head", "</head") starts in the lower-cased text. The name must end
// there, so "</header" is not "</head".
std::size_t find_tag(std::string_view lower, std::string_view open) {
  for (auto at = lower.find(open); at != std::string_view::npos; at = lower.find(open, at + 1)) {
    const auto after = at + open.size();
    if (after < lower.size() && ends_tag_name(lower[after])) return at;
  }
  return std::string_view::npos;
}

// Just past the '>' that ends the tag starting at `at`, or npos when it never ends.
std::size_t past_tag(std::string_view text, std::size_t at) {
  const auto end = text.find('>', at);
  return end == std::string_view::npos ? end : end + 1;
}

// Inside the head: before its closing tag; else, left open, after its opening tag; else after
// the doctype (before it, the document would fall into quirks mode); else at the very start.
std::size_t meta_position(std::string_view lower) {
  constexpr auto npos = std::string_view::npos;
  if (const auto closing = find_tag(lower, "</head"); closing != npos) return closing;
  if (const auto opening = find_tag(lower, "<head"); opening != npos) {
    if (const auto after = past_tag(lower, opening); after != npos) return after;
  }
  const auto first = lower.find_first_not_of(" \t\n\r\f");
  if (first != npos && lower.substr(first).starts_with("<!doctype")) {
    if (const auto after = past_tag(lower, first); after != npos) return after;
  }
  return 0;
}

}  // namespace

PageReporting page_reporting(const BuildSettings& settings) {
  return {settings.crash_report_dsn, settings.analytics_api_host, settings.analytics_api_key};
}

std::string with_page_reporting(std::string document, const PageReporting& reporting) {
  std::string elements;
  add_reporting_meta(elements, "korvane-crash-report-dsn", reporting.crash_report_dsn);
  add_reporting_meta(elements, "korvane-analytics-host", reporting.analytics_host);
  add_reporting_meta(elements, "korvane-analytics-key", reporting.analytics_key);
  if (elements.empty()) return document;
  document.insert(meta_position(ascii_lower(document)), elements);
  return document;
}

}  // namespace korvane::app_context

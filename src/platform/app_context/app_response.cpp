// The answer to one request for the front end, shared by every server of it:
// the asset as the lookup resolves it, and for documents the completed policy and
// the page's reporting settings.
#include "platform/app_context/app_context.h"
#include "platform/app_context/build_settings.h"
#include "platform/app_context/embedded_assets.h"
#include "platform/app_context/page_reporting.h"

namespace korvane::app_context {

std::optional<AppResponse> answer_app_request(std::string_view request_path, const std::string& base_policy,
                                              const PageReporting& reporting) {
  auto asset = serve_asset(request_path);
  if (!asset) return std::nullopt;
  AppResponse response{std::move(asset->mime_type), std::move(asset->bytes), {}};
  if (asset->is_html) {
    std::vector<std::string> hashes = script_hashes();
    for (auto& hash : inline_hashes(asset->key)) hashes.push_back(std::move(hash));
    response.content_security_policy = complete_policy(base_policy, hashes);
    // Meta elements are no scripts: the hashes above stay those of the stored document.
    response.bytes = with_page_reporting(std::move(response.bytes), reporting);
  }
  return response;
}

std::optional<AppResponse> answer_app_request(std::string_view request_path, const std::string& base_policy) {
  static const PageReporting built = page_reporting(build_settings());
  return answer_app_request(request_path, base_policy, built);
}

}  // namespace korvane::app_context

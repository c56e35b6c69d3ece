// Lookup of an embedded front-end file by request path.
#include "app_context/embedded_assets.h"

namespace korvane::app_context {

const EmbeddedAsset* find_asset(std::string_view request_path) {
  if (request_path.empty() || request_path == "/") request_path = "/index.html";
  for (const auto& asset : embedded_assets()) {
    if (request_path == asset.path) return &asset;
  }
  return nullptr;
}

}  // namespace korvane::app_context

// The front end's files, embedded into the application at build time.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace korvane::app_context {

struct EmbeddedAsset {
  const char* path;  // "/index.html"
  const char* mime_type;
  const char* data;
  std::size_t size;
};

std::span<const EmbeddedAsset> embedded_assets();

// The asset served for a request path; "/" and "" mean "/index.html".
const EmbeddedAsset* find_asset(std::string_view request_path);

}  // namespace korvane::app_context

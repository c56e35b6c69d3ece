// Lookup of embedded front-end files and the app protocol's fallback rules.
#include "platform/app_context/embedded_assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>

#include "base/percent_decoding.h"

namespace korvane::app_context {

// Turns a request path into a decompressed front-end file. serve_asset builds candidate keys,
// find_asset binary-searches the embedded table for each, and decompress_brotli unpacks the hit.
// The search relies on the table being sorted by path in byte order. inline_hashes is a separate
// lookup by document key and gives an empty list for an unknown one.
const EmbeddedAsset* find_asset(std::string_view key) {
  auto assets = embedded_assets();
  auto found = std::lower_bound(
      assets.begin(), assets.end(), key,
      [](const EmbeddedAsset& asset, std::string_view wanted) { return std::string_view(asset.path) < wanted; });
  if (found == assets.end() || std::string_view(found->path) != key) return nullptr;
  return &*found;
}

std::optional<std::string> decompress_brotli(std::string_view compressed, std::size_t size_hint) {
  BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (decoder == nullptr) return std::nullopt;
  std::string out;
  out.reserve(std::max(size_hint, compressed.size()));
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
  std::size_t available_in = compressed.size();
  std::uint8_t chunk[4096];
  // Starting from "needs more output" makes the loop run at least once. Each turn reuses the
  // chunk, while next_in and available_in carry the input position forward.
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::uint8_t* next_out = chunk;
    std::size_t available_out = sizeof chunk;
    result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - available_out);
  }
  // A stream that ends early (needs more input) is as damaged as one that fails.
  const bool complete = result == BROTLI_DECODER_RESULT_SUCCESS && available_in == 0;
  BrotliDecoderDestroyInstance(decoder);
  // Bytes left over after a finished stream are refused here too.
  if (!complete) return std::nullopt;
  return out;
}

std::vector<std::string> inline_hashes(std::string_view document_key) {
  const auto& all = inline_hashes_by_document();
  auto found = all.find(document_key);
  return found == all.end() ? std::vector<std::string>{} : found->second;
}

std::optional<ServedAsset> serve_asset(std::string_view request_path) {
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = percent_decode(request_path);
  if (path.starts_with('/')) path.erase(0, 1);
  if (path.empty()) path = "index.html";
  const std::string key = "/" + path;
  // For "/docs/" the candidates are "/docs", "/docs.html", "/docs/index.html" and "/index.html",
  // and the first that exists and decodes wins.
  for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
    const EmbeddedAsset* asset = find_asset(candidate);
    if (asset == nullptr) continue;
    auto bytes = decompress_brotli(std::string_view(asset->data, asset->compressed_size), asset->size);
    if (!bytes) continue;
    // The key is the path of the file found, not the one requested, so after a fallback
    // answer_app_request still looks up the right document's inline hashes.
    ServedAsset served{asset->path, asset->mime_type, std::move(*bytes), false};
    served.is_html = served.mime_type.starts_with("text/html");
    return served;
  }
  return std::nullopt;
}

}  // namespace korvane::app_context

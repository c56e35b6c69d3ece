// Build-time tool: compresses every file of the front end's distribution folder with
// Brotli and writes the asset table (an assembler file that .incbin's the compressed
// files, and a C++ table with media types, sizes and the policy's script hashes).
// Usage: korvane-embed-assets <asset dir> <output dir>
#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::map<std::string, std::string> kMediaTypes = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".ico", "image/x-icon"},
    {".woff2", "font/woff2"},
    {".wasm", "application/wasm"},
    {".txt", "text/plain; charset=utf-8"},
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool write_if_changed(const fs::path& path, const std::string& text) {
  if (fs::exists(path) && read_file(path) == text) return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

std::string compress(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    return {};
  }
  out.resize(size);
  return out;
}

std::string sha256_token(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  unsigned char encoded[64];
  const int length = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(encoded), length) + "'";
}

// Contents of inline <script> (without src) and <style> elements of a document.
std::vector<std::string> inline_blocks(const std::string& html) {
  std::vector<std::string> blocks;
  for (const std::string tag : {"script", "style"}) {
    std::size_t at = 0;
    while ((at = html.find("<" + tag, at)) != std::string::npos) {
      const std::size_t open_end = html.find('>', at);
      if (open_end == std::string::npos) break;
      const std::string open = html.substr(at, open_end - at);
      const std::size_t close = html.find("</" + tag, open_end);
      if (close == std::string::npos) break;
      if (tag == "style" || open.find(" src") == std::string::npos) {
        std::string body = html.substr(open_end + 1, close - open_end - 1);
        if (!body.empty()) blocks.push_back(std::move(body));
      }
      at = close;
    }
  }
  return blocks;
}

std::string c_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: korvane-embed-assets <asset dir> <output dir>\n";
    return 2;
  }
  const fs::path source = argv[1];
  const fs::path output = argv[2];
  fs::create_directories(output / "blobs");

  std::vector<std::string> keys;
  for (const auto& entry : fs::recursive_directory_iterator(source)) {
    if (entry.is_regular_file()) keys.push_back("/" + fs::relative(entry.path(), source).generic_string());
  }
  std::sort(keys.begin(), keys.end());

  std::string assembly = "// Generated; do not edit.\n\t.section .rodata\n";
  std::string table =
      "// Generated from the front end's build output; do not edit.\n"
      "#include \"platform/app_context/embedded_assets.h\"\n\nextern \"C\" {\n";
  std::string entries;
  std::string hashes;
  std::string inline_entries;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::string bytes = read_file(source / keys[i].substr(1));
    const std::string packed = compress(bytes);
    if (packed.empty() && !bytes.empty()) {
      std::cerr << "korvane-embed-assets: compression failed for " << keys[i] << "\n";
      return 1;
    }
    const fs::path blob = output / "blobs" / (std::to_string(i) + ".br");
    if (!write_if_changed(blob, packed)) {
      std::cerr << "korvane-embed-assets: cannot write " << blob << "\n";
      return 1;
    }
    const std::string symbol = "korvane_asset_" + std::to_string(i);
    // The digest makes the assembler file change whenever a blob does.
    assembly += "// " + sha256_token(packed) + "\n";
    assembly += "\t.globl " + symbol + "\n\t.hidden " + symbol + "\n\t.balign 16\n\t.type " + symbol + ", @object\n" +
                symbol + ":\n\t.incbin " + c_string(fs::absolute(blob).string()) + "\n\t.byte 0\n";
    table += "extern const char " + symbol + "[];\n";
    const std::string extension = fs::path(keys[i]).extension().string();
    auto media = kMediaTypes.find(extension);
    const std::string mime = media == kMediaTypes.end() ? "application/octet-stream" : media->second;
    entries += "    {" + c_string(keys[i]) + ", " + c_string(mime) + ", " + symbol + ", " +
               std::to_string(packed.size()) + ", " + std::to_string(bytes.size()) + "},\n";
    if (mime.starts_with("text/javascript")) hashes += "    " + c_string(sha256_token(bytes)) + ",\n";
    if (mime.starts_with("text/html")) {
      std::string list;
      for (const auto& block : inline_blocks(bytes)) list += c_string(sha256_token(block)) + ", ";
      inline_entries += "    {" + c_string(keys[i]) + ", {" + list + "}},\n";
    }
  }
  assembly += "\t.section .note.GNU-stack,\"\",@progbits\n";
  table += "}\n\nnamespace korvane::app_context {\nnamespace {\nconst EmbeddedAsset kAssets[] = {\n" + entries +
           "};\n}  // namespace\n\n"
           "std::span<const EmbeddedAsset> embedded_assets() { return kAssets; }\n\n"
           "const std::vector<std::string>& script_hashes() {\n  static const std::vector<std::string> hashes = {\n" +
           hashes +
           "  };\n  return hashes;\n}\n\n"
           "const std::map<std::string, std::vector<std::string>, std::less<>>& inline_hashes_by_document() {\n"
           "  static const std::map<std::string, std::vector<std::string>, std::less<>> hashes = {\n" +
           inline_entries + "  };\n  return hashes;\n}\n\n}  // namespace korvane::app_context\n";
  if (!write_if_changed(output / "embedded_assets_blobs.S", assembly) ||
      !write_if_changed(output / "embedded_assets_table.cpp", table)) {
    std::cerr << "korvane-embed-assets: cannot write the table\n";
    return 1;
  }
  return 0;
}

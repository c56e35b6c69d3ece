// Decoding pasted images and storing them as a task's attachments.
#include "commands/tasks/creation/task_attachments.h"

#include <array>
#include <system_error>

#include "base/atomic_file.h"
#include "base/io_error.h"

namespace korvane::creation {
namespace {

// Returns the six-bit value of a standard base64 character, or -1 for anything else. That includes
// '=', which the decoder handles before calling this, and the '-' and '_' of the URL variant.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string at(std::size_t offset) { return " at offset " + std::to_string(offset); }

}  // namespace

// Each group of four characters gives three bytes: "TWFu" has the values 19, 22, 5 and 46, which
// join to 0x4D616E, or "Man". White space is not skipped, and empty text decodes to an empty
// result.
Result<std::string> decode_base64_strict(std::string_view text) {
  if (text.size() % 4 != 0) return fail("Invalid input length " + std::to_string(text.size()));
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t group = 0; group < text.size(); group += 4) {
    const bool last = group + 4 == text.size();
    std::array<int, 4> v{};
    std::size_t padding = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const char c = text[group + i];
      // Padding is accepted only in the last two places of the last group. Its slot in v stays 0,
      // so the bits can still be joined below.
      if (c == '=' && last && i >= 2) {
        ++padding;
        continue;
      }
      // Once a '=' has been seen, only another '=' may follow: "TQ=A" fails at offset 3 although
      // 'A' is a valid character.
      if (padding > 0 || (v[i] = base64_value(c)) < 0) {
        return fail("Invalid symbol " + std::to_string(static_cast<unsigned char>(c)) + at(group + i));
      }
    }
    const unsigned bits = (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) | (unsigned(v[2]) << 6) | unsigned(v[3]);
    // Padded groups must leave the unused low bits zero (the canonical form).
    if ((padding == 1 && (v[2] & 0x3)) || (padding == 2 && (v[1] & 0xF))) {
      // "TQ==" is accepted, as Q is 16 and its low four bits are zero. "TR==" is refused with
      // symbol 82 at offset 1, as R is 17 and would leave a bit that belongs to no byte.
      return fail("Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[group + 3 - padding])) +
                  at(group + 3 - padding));
    }
    out += static_cast<char>((bits >> 16) & 0xFF);
    // One '=' leaves two bytes in the group and two leave one.
    if (padding < 2) out += static_cast<char>((bits >> 8) & 0xFF);
    if (padding < 1) out += static_cast<char>(bits & 0xFF);
  }
  return out;
}

// Searches the part before the comma, so "data:image/jpeg;base64" gives "jpg". The search is
// case-sensitive, and any type not named here falls back to "png".
std::string_view image_extension(std::string_view header) {
  if (header.find("image/jpeg") != std::string_view::npos || header.find("image/jpg") != std::string_view::npos) {
    return "jpg";
  }
  if (header.find("image/gif") != std::string_view::npos) return "gif";
  if (header.find("image/webp") != std::string_view::npos) return "webp";
  return "png";
}

// Three digits are a minimum, not a limit: 7 gives "img-007.png" and 1000 gives "img-1000.png".
std::string attachment_file_name(std::size_t n, std::string_view extension) {
  std::string digits = std::to_string(n);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return "img-" + digits + "." + std::string(extension);
}

Result<std::vector<std::string>> write_task_attachments(const std::filesystem::path& task_folder,
                                                        const std::vector<std::string>& images) {
  std::vector<std::string> references;
  bool any = false;
  for (const auto& image : images) any = any || !image.empty();
  // When the list is empty or holds only empty texts, no attachments folder is created.
  if (!any) return references;
  const auto folder = task_folder / "attachments";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail("Failed to create attachments directory: " + io_error_text(error));
  std::size_t n = 0;
  for (const auto& image : images) {
    if (image.empty()) continue;
    // Only non-empty images are counted, so numbers have no gaps: in a list of "" and one picture,
    // the picture is image 1. The error texts use the same count.
    ++n;
    const std::string_view text = image;
    // The base64 alphabet has no comma, so the first one ends a data URL's header. Text without a
    // comma is taken as bare base64 and stored as png.
    const auto comma = text.find(',');
    const std::string_view header = comma == std::string_view::npos ? std::string_view() : text.substr(0, comma);
    const std::string_view data = comma == std::string_view::npos ? text : text.substr(comma + 1);
    const std::string_view extension = comma == std::string_view::npos ? "png" : image_extension(header);
    auto bytes = decode_base64_strict(data);
    if (!bytes) return fail("Failed to decode image " + std::to_string(n) + ": " + bytes.error());
    const std::string name = attachment_file_name(n, extension);
    if (auto written = try_write_file_atomic(folder / name, *bytes); !written) {
      return fail("Failed to write attachment " + name + ": " + io_error_text(written.error().error_number));
    }
    // The path is relative to the task folder, which holds the attachments folder.
    references.push_back("![image-" + std::to_string(n) + "](attachments/" + name + ")");
  }
  return references;
}

}  // namespace korvane::creation

// Decoding pasted images and storing them as a task's attachments.
#include "pipeline/stage_pipeline/creation/task_attachments.h"

#include <array>
#include <system_error>

#include "base/atomic_file.h"
#include "base/base64.h"
#include "base/io_error.h"

namespace korvane::creation {

// The search covers the whole header, so parameters around the type do not matter:
// "data:image/webp;base64" gives "webp". It is case-sensitive, and a header naming none of the
// types falls through to "png".
std::string_view image_extension(std::string_view header) {
  if (header.find("image/jpeg") != std::string_view::npos || header.find("image/jpg") != std::string_view::npos) {
    return "jpg";
  }
  if (header.find("image/gif") != std::string_view::npos) return "gif";
  if (header.find("image/webp") != std::string_view::npos) return "webp";
  return "png";
}

// Padding only fills up to three digits and never cuts: 7 gives "img-007", 1000 gives "img-1000".
std::string attachment_file_name(std::size_t n, std::string_view extension) {
  std::string digits = std::to_string(n);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return "img-" + digits + "." + std::string(extension);
}

Result<std::vector<std::string>> write_task_attachments(const std::filesystem::path& task_folder,
                                                        const std::vector<std::string>& images) {
  std::vector<std::string> references;
  // This scan runs before the folder is created, so a list holding only empty strings leaves the
  // task folder untouched.
  bool any = false;
  for (const auto& image : images) any = any || !image.empty();
  if (!any) return references;
  const auto folder = task_folder / "attachments";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail("Failed to create attachments directory: " + io_error_text(error));
  // Counts only the non-empty images, so skipped entries leave no gap: {"", A, "", B} is stored as
  // img-001 and img-002.
  std::size_t n = 0;
  for (const auto& image : images) {
    if (image.empty()) continue;
    ++n;
    const std::string_view text = image;
    const auto comma = text.find(',');
    // Text without a comma is taken as bare base64 with no header and stored as png.
    const std::string_view header = comma == std::string_view::npos ? std::string_view() : text.substr(0, comma);
    const std::string_view data = comma == std::string_view::npos ? text : text.substr(comma + 1);
    const std::string_view extension = comma == std::string_view::npos ? "png" : image_extension(header);
    // Decoding comes before the write, so an image that cannot be decoded leaves no file of its
    // own.
    auto bytes = decode_base64_strict(data);
    if (!bytes) return fail("Failed to decode image " + std::to_string(n) + ": " + bytes.error());
    const std::string name = attachment_file_name(n, extension);
    if (auto written = try_write_file_atomic(folder / name, *bytes); !written) {
      return fail("Failed to write attachment " + name + ": " + io_error_text(written.error().error_number));
    }
    // The label takes the plain number and the link the padded file name: image 2 as jpg gives
    // "![image-2](attachments/img-002.jpg)".
    references.push_back("![image-" + std::to_string(n) + "](attachments/" + name + ")");
  }
  return references;
}

}  // namespace korvane::creation

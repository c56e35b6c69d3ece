// Images pasted into a new task: decoded from base64 data URLs into attachments/ and
// referenced from the task body.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace korvane::creation {

// "jpg" for a header naming image/jpeg or image/jpg, "gif", "webp", else "png".
std::string_view image_extension(std::string_view header);

// "img-" + n with at least three digits + "." + extension.
std::string attachment_file_name(std::size_t n, std::string_view extension);

// Writes the non-empty images (numbered from 1) to `<task_folder>/attachments/` and
// answers one body line per image, "![image-n](attachments/<file>)". Nothing is created
// when no image is non-empty. Errors: "Failed to create attachments directory: {e}",
// "Failed to decode image {n}: {e}" (later images untouched), "Failed to write attachment
// {name}: {e}"; files written before the failure stay.
Result<std::vector<std::string>> write_task_attachments(const std::filesystem::path& task_folder,
                                                        const std::vector<std::string>& images);

}  // namespace korvane::creation

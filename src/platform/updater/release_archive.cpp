// Reading the release archive: 512-byte tar headers, each followed by its
// file's bytes padded to a whole block; two zero blocks end it.
#include "platform/updater/release_archive.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace korvane::updater {
namespace {

// Headers take one block, and file contents are rounded up to whole blocks.
constexpr std::size_t kBlock = 512;

std::string refused(std::string_view why) { return "The update is not a korvane release archive: " + std::string(why); }

// A NUL-terminated (or full-width) text field of the header.
std::string_view field(std::string_view header, std::size_t offset, std::size_t width) {
  // A field that fills its whole width has no NUL; find then returns npos and min falls back to
  // the full size.
  std::string_view text = header.substr(offset, width);
  return text.substr(0, std::min(text.find('\0'), text.size()));
}

// An octal number field, padded with spaces or NULs.
std::optional<std::uint64_t> octal(std::string_view header, std::size_t offset, std::size_t width) {
  std::string_view text = header.substr(offset, width);
  std::uint64_t value = 0;
  bool digits = false;
  for (char c : text) {
    // Spaces are skipped only before the first digit; after it, a space or NUL ends the number.
    // "0000644" followed by a NUL gives 420.
    if (c == ' ' && !digits) continue;
    if (c == '\0' || c == ' ') break;
    // The limit is tested before multiplying: at most UINT64_MAX >> 3 leaves room for three more
    // bits, so the next line cannot overflow.
    if (c < '0' || c > '7' || value > (UINT64_MAX >> 3)) return std::nullopt;
    value = value * 8 + static_cast<std::uint64_t>(c - '0');
    digits = true;
  }
  // A blank field is an error rather than zero, so a missing size or checksum is not taken for a
  // real value.
  if (!digits) return std::nullopt;
  return value;
}

// The sum of the header's bytes, the checksum field counted as spaces.
bool checksum_matches(std::string_view header) {
  const auto stored = octal(header, 148, 8);
  if (!stored) return false;
  std::uint64_t sum = 0;
  // The sum cannot include itself, so its 8 bytes count as spaces and add 256. Bytes are added as
  // unsigned, because a signed char would make those above 127 lower the sum.
  for (std::size_t i = 0; i < kBlock; ++i)
    sum += (i >= 148 && i < 156) ? static_cast<unsigned char>(' ') : static_cast<unsigned char>(header[i]);
  return sum == *stored;
}

bool all_zero(std::string_view block) {
  return std::all_of(block.begin(), block.end(), [](char c) { return c == '\0'; });
}

}  // namespace

Result<ReleaseFiles> read_release_archive(std::string_view archive) {
  std::optional<std::string> launcher;
  std::optional<std::string> library;
  std::size_t at = 0;
  bool ended = false;
  // Each round handles one entry, and at stands on a header whenever the loop test runs.
  while (at + kBlock <= archive.size()) {
    const std::string_view header = archive.substr(at, kBlock);
    // The first zero block is enough to stop; what follows it is not read.
    if (all_zero(header)) {
      ended = true;
      break;
    }
    if (!field(header, 257, 6).starts_with("ustar") || !checksum_matches(header))
      return fail(refused("a damaged or unknown header"));
    const auto size = octal(header, 124, 12);
    if (!size) return fail(refused("a damaged or unknown header"));
    at += kBlock;
    // Written as a subtraction so that a huge size cannot wrap around. It also keeps the rounding
    // below from overflowing.
    if (*size > archive.size() - at) return fail(refused("a file is cut short"));
    const std::string_view bytes = archive.substr(at, *size);
    // Rounds up to whole blocks: 513 bytes advance by 1024, 512 by 512 and 0 by nothing. This
    // happens before the folder entry's continue, so that path moves on as well.
    at += (*size + kBlock - 1) / kBlock * kBlock;

    // ustar splits long paths into a prefix and a name, joined here by a slash. Removing a leading
    // "./" makes "./korvane" and "korvane" the same name, so the duplicate check catches the pair.
    std::string name(field(header, 345, 155));
    if (!name.empty()) name += '/';
    name += field(header, 0, 100);
    if (name.starts_with("./")) name.erase(0, 2);
    const char type = header[156];
    if (type == '5' && (name.empty() || name == "/")) continue;  // the archive's own folder
    // Old tar writers mark a regular file with a NUL instead of '0'. Links, devices and extended
    // headers all stop here.
    if (type != '0' && type != '\0') return fail(refused("the entry " + name + " is not a regular file"));
    std::optional<std::string>* slot = name == kLauncherFileName             ? &launcher
                                       : name == kApplicationLibraryFileName ? &library
                                                                             : nullptr;
    if (slot == nullptr) return fail(refused("an unexpected file " + name));
    // An engaged optional means the name was already seen, even if that file was empty.
    if (*slot) return fail(refused(name + " appears twice"));
    *slot = std::string(bytes);
  }
  // An archive may stop without a zero block if it ends exactly on a block boundary. Leftover
  // bytes, or missing padding after the last file, make at differ from the size.
  if (!ended && at != archive.size()) return fail(refused("it ends inside a header"));
  if (!launcher) return fail(refused(std::string(kLauncherFileName) + " is missing"));
  if (!library) return fail(refused(std::string(kApplicationLibraryFileName) + " is missing"));
  return ReleaseFiles{std::move(*launcher), std::move(*library)};
}

}  // namespace korvane::updater

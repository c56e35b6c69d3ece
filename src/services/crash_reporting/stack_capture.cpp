// Stack capture and symbolisation over Boost.Stacktrace (with libbacktrace
// when the build found it, else names from the dynamic symbol table only).
#include "services/crash_reporting/stack_capture.h"

#include <algorithm>
#include <array>

#include <boost/stacktrace.hpp>

namespace korvane::crash_reporting {
namespace {

// Stack addresses are the one value handed from step to step: the capture fills a list innermost
// first, and either symbolising or the address-only path turns it into frames outermost first. The
// same list also picks which loaded modules become debug images. The functions share no state, so
// the later steps can run on another thread. Names are looked up in the running process, so a list
// from another process must take the address-only path. At most 64 frames are kept, and a deeper
// stack loses its outermost ones.
constexpr std::size_t kMostCapturedFrames = 64;

// The build id's first 16 bytes as the GUID the service expects: the first
// three fields in little-endian order, like the debug ids of other tools.
std::string debug_id_of(std::string_view build_id) {
  // Zero-filled, so a build id shorter than 16 bytes is padded with zeros; of a 20-byte id the
  // last four bytes are ignored.
  std::array<unsigned char, 16> bytes{};
  std::copy_n(build_id.begin(), std::min<std::size_t>(build_id.size(), bytes.size()), bytes.begin());
  // Only the first eight bytes change order: 01 02 03 04 05 06 07 08 becomes 04030201-0605-0807,
  // and the rest follows as stored.
  std::reverse(bytes.begin(), bytes.begin() + 4);
  std::reverse(bytes.begin() + 4, bytes.begin() + 6);
  std::reverse(bytes.begin() + 6, bytes.begin() + 8);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0xf];
  }
  return text;
}

// Unlike the debug id, this keeps the whole build id in stored order. The loop variable is
// unsigned because a negative char would give a negative digit index.
std::string hex_bytes(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xf];
  }
  return text;
}

}  // namespace

FrameAddresses capture_stack_addresses(std::size_t skip) {
  const boost::stacktrace::stacktrace trace(skip + 1, kMostCapturedFrames);
  FrameAddresses addresses;
  addresses.reserve(trace.size());
  for (const boost::stacktrace::frame& frame : trace) {
    addresses.push_back(reinterpret_cast<std::uintptr_t>(frame.address()));
  }
  return addresses;
}

StackTrace symbolize_stack(const FrameAddresses& addresses) {
  StackTrace trace;
  for (auto it = addresses.rbegin(); it != addresses.rend(); ++it) {
    const boost::stacktrace::frame frame(reinterpret_cast<boost::stacktrace::frame::native_frame_ptr_t>(*it));
    StackFrame out;
    out.instruction_addr = hex_address(*it);
    if (std::string name = frame.name(); !name.empty()) out.function = std::move(name);
    // A line number is kept only along with a file, and 0 means unknown. The path is copied to
    // abs_path before the move empties it.
    if (std::string file = frame.source_file(); !file.empty()) {
      out.abs_path = file;
      out.filename = std::move(file);
      if (const std::size_t line = frame.source_line(); line > 0) out.lineno = static_cast<std::uint32_t>(line);
    }
    trace.frames.push_back(std::move(out));
  }
  return trace;
}

StackTrace address_only_stack(const FrameAddresses& addresses) {
  StackTrace trace;
  for (auto it = addresses.rbegin(); it != addresses.rend(); ++it) {
    StackFrame frame;
    frame.instruction_addr = hex_address(*it);
    trace.frames.push_back(std::move(frame));
  }
  return trace;
}

std::string hex_address(std::uintptr_t address) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string digits;
  // The body runs at least once, so address 0 gives "0x0" and not a bare "0x".
  do {
    digits.insert(digits.begin(), kDigits[address & 0xf]);
    address >>= 4;
  } while (address != 0);
  return "0x" + digits;
}

DebugImage debug_image_of(const platform::LoadedModule& module) {
  DebugImage image;
  image.kind = DebugImageKind::symbolic;
  image.name = module.path;
  image.image_addr = hex_address(module.start);
  image.image_size = hex_address(module.size);
  if (!module.build_id.empty()) {
    image.code_id = hex_bytes(module.build_id);
    image.debug_id = debug_id_of(module.build_id);
  }
#if defined(__aarch64__)
  image.arch = "arm64";
#else
  image.arch = "x86_64";
#endif
  return image;
}

std::vector<DebugImage> debug_images_for(const FrameAddresses& addresses,
                                         const std::vector<platform::LoadedModule>& modules) {
  std::vector<DebugImage> images;
  for (const platform::LoadedModule& module : modules) {
    const bool holds_a_frame = std::ranges::any_of(addresses, [&](std::uintptr_t address) {
      // The end is exclusive: start 0x1000 with size 0x200 holds 0x11ff but not 0x1200. Comparing
      // with start first keeps the subtraction from wrapping, and no start + size is formed that
      // could overflow.
      return address >= module.start && address - module.start < module.size;
    });
    if (holds_a_frame) images.push_back(debug_image_of(module));
  }
  return images;
}

}  // namespace korvane::crash_reporting

// Stack traces of the calling thread: return addresses are taken on the
// thread that reports (cheap), and turned into functions, files and lines
// later on the transport thread (loading the debug information is slow the
// first time). Loaded modules become the event's debug images, so the service
// can symbolise what this process could not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "services/crash_reporting/crash_event.h"
#include "platform/loaded_modules.h"

namespace korvane::crash_reporting {

using FrameAddresses = std::vector<std::uintptr_t>;

// The calling thread's return addresses, innermost first, without the
// `skip` innermost frames (this function's own is never included).
FrameAddresses capture_stack_addresses(std::size_t skip);

// Frames for addresses taken in this process, outermost first, with the
// function, file and line where the debug information tells them.
StackTrace symbolize_stack(const FrameAddresses& addresses);

// Frames with their addresses alone, outermost first: for addresses taken in
// another process (a crash of an earlier run).
StackTrace address_only_stack(const FrameAddresses& addresses);

// "0x" and lower-case hexadecimal digits.
std::string hex_address(std::uintptr_t address);

// The symbolic debug image of one module: code file, image address and size,
// and, from the build id, the code id and the debug id.
DebugImage debug_image_of(const platform::LoadedModule& module);

// The images of the modules that hold at least one of the addresses, in the
// modules' order.
std::vector<DebugImage> debug_images_for(const FrameAddresses& addresses,
                                         const std::vector<platform::LoadedModule>& modules);

}  // namespace korvane::crash_reporting

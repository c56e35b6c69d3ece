// Random bytes from the kernel's cryptographically secure generator.
#pragma once

#include <cstddef>
#include <string>

namespace korvane {

// Fills the buffer from getrandom(2). The kernel generator does not fail once
// seeded; if it is unusable the process aborts rather than hand out guessable ids.
void fill_random_bytes(void* buffer, std::size_t size);

// `bytes` random bytes as lower-case hexadecimal digits (two per byte), for names
// that no one can guess or that two writers never share.
std::string random_hex(std::size_t bytes);

}  // namespace korvane

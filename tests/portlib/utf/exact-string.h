// Heap copies of byte strings sized exactly: under AddressSanitizer a read
// one byte past the terminating NUL faults.
#pragma once

#include <cstring>
#include <memory>
#include <string_view>

namespace zk::test {

inline std::unique_ptr<char[]> exact_string(std::string_view bytes) {
  auto buf = std::make_unique<char[]>(bytes.size() + 1);
  std::memcpy(buf.get(), bytes.data(), bytes.size());
  buf[bytes.size()] = 0;
  return buf;
}

} // namespace zk::test

/*
 * Builds a GUID from 16 bytes of the kernel's random source, and leaves `guid` untouched if they
 * can't be had.
 */
#include "platform/guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>

namespace platform {
namespace {

// getrandom() may return fewer bytes than asked when a signal arrives.
bool FillRandom(unsigned char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    // `done` moves the target along, so a short read is continued rather than started over.
    const ssize_t got = ::getrandom(buffer + done, size - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

bool CreateGuid(Guid& guid) {
  unsigned char bytes[16];
  if (!FillRandom(bytes, sizeof bytes)) return false;
  // The first byte is the highest: 12 34 56 78 gives 0x12345678 on any machine.
  guid.data1 = static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
               static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
  guid.data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
  guid.data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) guid.data4[i] = bytes[8 + i];
  return true;
}

}  // namespace platform

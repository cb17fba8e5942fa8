// GUID generation, the stand-in for the system's GUID generator.
#pragma once

#include <cstdint>

namespace platform {

// A GUID in the system's field layout.
struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::uint8_t data4[8] = {};
};

// Fills `guid` with 128 random bits from the operating system. False when the
// system gave none; `guid` is then unspecified. Any thread.
bool CreateGuid(Guid& guid);

}  // namespace platform

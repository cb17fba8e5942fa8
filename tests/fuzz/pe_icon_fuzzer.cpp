// Hostile bytes for the icon read out of a launcher: either a whole file, or
// bytes laid over the resource table of a program with a real icon group
// (a zero byte keeps the table's own), so that every level of the tree, the
// group and the images are reached damaged. Nothing may crash, read out of
// bounds or leak, and what is read must fit the bounds the reader promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/image_reader.h"
#include "platform/pe_icon.h"
#include "tests/support/icon_pe.h"

namespace {

const testing_support::IconPe& Program() {
  static const testing_support::IconPe pe = testing_support::PeWithIcon(
      {{testing_support::IconBitmap(32, 32, 0xff102030), 32, 32, 32, 7},
       {testing_support::PngImage(64, 64, 0x1c1b33ff), 64, 64, 32, 8},
       {testing_support::IconBitmap(16, 16, 0xffe8c35a), 16, 16, 8, 9}});
  return pe;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string image;
  if (data[0] & 1) {
    image = Program().image;
    for (std::size_t i = 1; i < size && Program().table + i - 1 < image.size(); ++i) {
      image[Program().table + i - 1] = static_cast<char>(image[Program().table + i - 1] ^ data[i]);
    }
  } else {
    image.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  }
  const platform::MemoryImage reader(image.data(), image.size());
  platform::PeIcon icon;
  if (platform::ReadLargestIcon(reader, icon)) {
    if (icon.bytes.empty() || icon.bytes.size() > (4u << 20) || icon.width == 0 || icon.width > 256 ||
        icon.height == 0 || icon.height > 256) {
      std::abort();
    }
    if (platform::SingleIconFile(icon).size() != icon.bytes.size() + 22) std::abort();
  }
  return 0;
}

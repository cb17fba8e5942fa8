// The icon a Windows program carries among its resources (RT_GROUP_ICON and
// the RT_ICON images it names), read from the program's file, so that a
// desktop without Windows' own reader can show the picture the program's
// maker chose. Both back ends share it, like the PE layout.
#pragma once

#include <cstdint>
#include <string>

#include "platform/image_reader.h"

namespace platform {

struct PeIcon {
  std::string bytes;       // the image as the resource holds it
  bool png = false;        // a PNG file; else a DIB (BITMAPINFOHEADER, pixels, mask) as in an .ico
  unsigned width = 0;      // as the group names it, 1 to 256
  unsigned height = 0;
  unsigned colorCount = 0; // the group entry's fields, for an .ico made of the image
  std::uint16_t planes = 0;
  std::uint16_t bitCount = 0;
};

// The largest image (by area, then colour depth) of the program's first icon
// group, the one Windows shows for the program. An image whose resource is
// damaged or that is neither a PNG nor a DIB is passed over for the next
// largest. False when the file is not a PE file, has no icon group, or none
// of the group's images can be read. Every offset and size the file names is
// checked against the resource section and the file before it is used, and
// an image larger than any real icon is refused. Any thread.
bool ReadLargestIcon(const ImageReader& image, PeIcon& icon);

// An .ico file holding `icon` alone, for desktops that read .ico files.
std::string SingleIconFile(const PeIcon& icon);

}  // namespace platform

/*
 * Opens the image, parses its PE headers and maps their kind to a width; a failed open or parse
 * gives kNone.
 */
#include "platform/windows_program.h"

#include "platform/image_reader.h"
#include "platform/pe_headers.h"

namespace platform {

WindowsProgram ReadWindowsProgram(const std::string& path) {
  const RandomAccessImage image(path);
  PeHeaders headers;
  if (!image.ok() || !headers.Read(image)) return WindowsProgram::kNone;
  return headers.kind() == PeKind::kPe32Plus ? WindowsProgram::k64Bit : WindowsProgram::k32Bit;
}

}  // namespace platform

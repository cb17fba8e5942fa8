#include "install/compression_methods.h"

namespace {

// General-purpose flag bit of an encrypted entry (traditional or strong).
constexpr std::uint32_t kEncryptedFlag = 1u << 0;

// The names the methods go by, so that a user can tell which tool made the
// archive; numbers not listed are printed alone.
const char* MethodName(int method) {
  switch (method) {
    case 1: return "Shrink";
    case 2: case 3: case 4: case 5: return "Reduce";
    case 6: return "Implode";
    case 9: return "Deflate64";
    case 10: return "PKWARE DCL Implode";
    case 14: return "LZMA";
    case 16: return "IBM z/OS CMPSC";
    case 18: return "IBM TERSE";
    case 19: return "IBM LZ77";
    case 20: case 93: return "zstd";
    case 94: return "MP3";
    case 95: return "xz";
    case 96: return "JPEG";
    case 97: return "WavPack";
    case 98: return "PPMd";
    case 99: return "AES encryption";
    default: return nullptr;
  }
}

}  // namespace

bool IsSupportedMethod(int method) {
  return method == kMethodStored || method == kMethodDeflated || method == kMethodBzip2;
}

std::string UnsupportedEntryReason(int method, std::uint32_t flags) {
  if (!IsSupportedMethod(method)) {
    std::string reason = "unsupported compression method " + std::to_string(method);
    if (const char* name = MethodName(method)) reason += std::string(" (") + name + ")";
    return reason;
  }
  // Without the password the data is noise that may still decode: never try.
  if ((flags & kEncryptedFlag) != 0) return "unsupported encryption";
  return std::string();
}

/*
 * Judges an address by the letters before its colon alone, so what follows is not checked.
 */
#include "platform/web_address.h"

#include <cctype>

namespace platform {
namespace {

// `scheme` must be lower case, since only the address is lowered.
bool HasScheme(const std::string& address, const std::string& scheme) {
  if (address.size() <= scheme.size() || address[scheme.size()] != ':') return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(address[i])) != scheme[i]) return false;
  }
  return true;
}

}  // namespace

bool IsWebAddress(const std::string& address) {
  return HasScheme(address, "http") || HasScheme(address, "https");
}

}  // namespace platform

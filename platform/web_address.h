// Which addresses the embedded page may load: a page (or a server that
// controls one) must not make it open local files or other schemes.
#pragma once

#include <string>

namespace platform {

// True for http: and https: addresses, in any letter case. Any thread.
bool IsWebAddress(const std::string& address);

}  // namespace platform

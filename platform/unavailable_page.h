// The local page the embedded view shows in place of a web page that could
// not be loaded: in the window's colours, instead of the server's raw error
// page or the view's own. Any thread.
#pragma once

#include <string>

namespace platform {

// The page's background colour, which the window's tests look for.
constexpr unsigned kUnavailablePageBackground = 0x1c1b33;

// A whole HTML document that says the page is unavailable and, below, why:
// `address` (the page asked for) and `reason` (an HTTP status or the
// network's error). Both are escaped.
std::string UnavailablePage(const std::string& address, const std::string& reason);

}  // namespace platform

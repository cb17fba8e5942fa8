// What screen readers are told of a control: owner-drawn buttons and statics
// and the field have no role or name of their own that says what they are (the
// field's window text is what was typed). UI thread.
#pragma once

#include <windows.h>

#include <string>

namespace platform {
namespace win32 {

// Whose name a screen reader is told.
enum class AccessibleName {
  kOurs,              // `name`, always: the field, whose text is what was typed
  kTextElseOurs,      // the window text, or `name` while there is none: the status line
};

// Makes `hwnd` answer WM_GETOBJECT for its client area with the system's
// standard object for it, but with `role` (a ROLE_SYSTEM_ value) and the name
// `which` says; an empty `name` leaves the standard name (the window text).
// What it sets up goes with the window.
void DescribeForAssistiveTools(HWND hwnd, long role, const std::wstring& name,
                               AccessibleName which = AccessibleName::kOurs);

}  // namespace win32
}  // namespace platform

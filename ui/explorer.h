// CExplorer1: the embedded web page of the main window.
#pragma once

#include <string>

#include "platform/window.h"

class CExplorer1 {
 public:
  void Attach(platform::Control* control) { m_control = control; }
  platform::Control* control() const { return m_control; }
  void Navigate(const std::string& address) {
    if (m_control != nullptr) m_control->Navigate(address);
  }

 private:
  platform::Control* m_control = nullptr;
};

// Bytes as lowercase hexadecimal text, and back. Pure; any thread.
#pragma once

#include <string>

std::string HexText(const std::string& bytes);
// False for text that is not pairs of lowercase hexadecimal digits.
bool ParseHexText(const std::string& text, std::string& bytes);

// A zip archive written entry by entry with minizip; closed by the destructor
// when Close() was not reached.
#pragma once

#include <cstdint>
#include <string>

#include <zip.h>

namespace demo_game {

class ZipWriter {
 public:
  explicit ZipWriter(const std::string& path);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  bool ok() const { return zip_ != nullptr; }
  // Starts an entry with a UTF-8 name, deflated or stored as is.
  bool Begin(const std::string& name, bool deflate, std::uint64_t size);
  bool Write(const std::string& data);
  bool End();
  // Writes the central directory; false when anything failed.
  bool Close();

 private:
  zipFile zip_ = nullptr;
};

}  // namespace demo_game

/*
 * Writes a zip through minizip, one entry at a time: Begin, any number of Write calls, End, and
 * Close after the last entry. All share the handle the constructor opens, which is null on
 * failure, so check ok() first.
 */
#include "tools/make_demo_game/zip_writer.h"

#include <zlib.h>

#include "install/entry_rules.h"

namespace demo_game {
namespace {

// 1 March 2024, 12:00:00 as an MS-DOS date and time: fixed, so the archive
// comes out the same on every run.
constexpr std::uint32_t kDosDate =
    (((2024u - 1980u) << 9 | 3u << 5 | 1u) << 16) | (12u << 11);

}  // namespace

ZipWriter::ZipWriter(const std::string& path) : zip_(zipOpen64(path.c_str(), APPEND_STATUS_CREATE)) {}

ZipWriter::~ZipWriter() {
  if (zip_ != nullptr) zipClose(zip_, nullptr);
}

bool ZipWriter::Begin(const std::string& name, bool deflate, std::uint64_t size) {
  zip_fileinfo info{};
  info.dosDate = kDosDate;
  // The entry header precedes the data, so the size must be known up front: 3 GiB gives 0, 4 GiB
  // gives 1.
  const int zip64 = size >= 0xffffffffull ? 1 : 0;
  return zipOpenNewFileInZip4_64(zip_, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                 deflate ? Z_DEFLATED : 0, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS,
                                 DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0, kUtf8NameFlag,
                                 zip64) == ZIP_OK;
}

bool ZipWriter::Write(const std::string& data) {
  return zipWriteInFileInZip(zip_, data.data(), static_cast<unsigned>(data.size())) == ZIP_OK;
}

bool ZipWriter::End() { return zipCloseFileInZip(zip_) == ZIP_OK; }

bool ZipWriter::Close() {
  const bool closed = zipClose(zip_, nullptr) == ZIP_OK;
  // Cleared even when closing failed, so the destructor does not close the handle again.
  zip_ = nullptr;
  return closed;
}

}  // namespace demo_game

/*
 * Writes zip archives entry by entry through minizip, including entries with an all-zero date or a
 * wrong CRC, and lists a directory tree as a sorted set for comparison.
 */
#include "tests/support/zip_fixture.h"

#include <climits>
#include <filesystem>

#include <zip.h>
#include <zlib.h>

namespace testing_support {

namespace {

bool WriteEntry(zipFile zip, const ZipEntrySpec& entry) {
  zip_fileinfo info{};
  if (entry.zeroDate) {
    // The writer builds the date from these fields when dosDate is 0; a month
    // of -1 makes its month field 0, so date and time come out all zero.
    info.tmz_date.tm_mon = UINT_MAX;
  } else {
    info.dosDate = entry.dosDate;
  }
  // minizip computes the CRC itself except in raw mode, so a wrong one has to go that way. Raw
  // data are written as given, hence method 0 (stored), with size and CRC supplied on closing.
  const bool raw = entry.badCrc;
  const int method = raw ? 0 : Z_DEFLATED;
  if (zipOpenNewFileInZip4_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                              method, Z_DEFAULT_COMPRESSION, raw ? 1 : 0, -MAX_WBITS,
                              DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0, entry.flags,
                              0) != ZIP_OK) {
    return false;
  }
  if (!entry.data.empty() &&
      zipWriteInFileInZip(zip, entry.data.data(), static_cast<unsigned>(entry.data.size())) !=
          ZIP_OK) {
    return false;
  }
  if (raw) {
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()),
                      static_cast<uInt>(entry.data.size()));
    // XOR with a nonzero constant always changes the value, even the CRC 0 of empty data.
    return zipCloseFileInZipRaw64(zip, entry.data.size(), crc ^ 0x5a5a5a5a) == ZIP_OK;
  }
  return zipCloseFileInZip(zip) == ZIP_OK;
}

}  // namespace

bool WriteZip(const std::string& path, const std::vector<ZipEntrySpec>& entries) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) return false;
  bool ok = true;
  for (const ZipEntrySpec& entry : entries) {
    if (!WriteEntry(zip, entry)) {
      ok = false;
      break;
    }
  }
  // zipClose stands first so that the archive is closed even after a failed entry; with `ok` in
  // front it would be skipped.
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

std::set<std::string> ListTree(const std::string& root) {
  std::set<std::string> paths;
  namespace fs = std::filesystem;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    std::string relative = it->path().lexically_relative(root).string();
    // is_directory follows links, so the second test keeps a link to a directory from getting the
    // slash.
    if (it->is_directory() && !it->is_symlink()) relative += '/';
    paths.insert(relative);
  }
  return paths;
}

}  // namespace testing_support

#include <cstdio>
#include <string>

#include "platform/files.h"

// Small whole files (records kept beside a download), built on the
// positional calls of the back end in use.
namespace platform {

bool ReadOwnFile(const std::string& path, std::size_t limit, std::string& content) {
  FileHandle file = OpenOwnFileForRead(path);
  if (!file) return false;
  content.assign(limit + 1, '\0');
  content.resize(ReadAt(file.get(), 0, &content[0], limit + 1));
  return content.size() <= limit;
}

bool ReplaceOwnFile(const std::string& path, const std::string& content) {
  const std::string temp = path + ".new";
  FileHandle file = OpenOwnFileForWrite(temp);
  // Whatever else stands under the name is not ours to remove.
  if (!file) return false;
  bool written = WriteAt(file.get(), 0, content.data(), content.size());
  written = std::fclose(file.release()) == 0 && written;
  if (written && RenameReplacing(temp, path)) return true;
  RemoveFile(temp);
  return false;
}

}  // namespace platform

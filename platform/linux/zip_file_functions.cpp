/*
 * Lets minizip read archives through C stdio streams. FillZipFileFunctions fills a table of
 * callbacks; minizip keeps the pointer the open callback returns and hands it to the others, which
 * cast it back to a FILE. Whatever lasts between calls lives in that stream.
 */
#include "platform/zip_file_functions.h"

#include <sys/types.h>

#include <cstdio>

#include "platform/files.h"

namespace platform {
namespace {

std::FILE* Stream(voidpf stream) { return static_cast<std::FILE*>(stream); }

// minizip closes what this opens, through CloseZipFile: the stream is handed
// over, not owned here.
voidpf ZCALLBACK OpenZipFile(voidpf, const void* name, int mode) {
  // The mask keeps just the read and write bits: writing, or reading and writing together, is
  // refused, while other mode flags are ignored.
  if (name == nullptr ||
      (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) {
    return nullptr;
  }
  return OpenFileForRead(static_cast<const char*>(name)).release();
}

// A count below size means the end of the file or an error; ZipFileError tells which.
uLong ZCALLBACK ReadZipFile(voidpf, voidpf stream, void* buffer, uLong size) {
  return static_cast<uLong>(std::fread(buffer, 1, size, Stream(stream)));
}

uLong ZCALLBACK WriteZipFile(voidpf, voidpf stream, const void* buffer, uLong size) {
  return static_cast<uLong>(std::fwrite(buffer, 1, size, Stream(stream)));
}

// The -1 of a failed ftello becomes the largest ZPOS64_T value.
ZPOS64_T ZCALLBACK TellZipFile(voidpf, voidpf stream) {
  return static_cast<ZPOS64_T>(::ftello(Stream(stream)));
}

long ZCALLBACK SeekZipFile(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  int whence = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: whence = SEEK_SET; break;
    case ZLIB_FILEFUNC_SEEK_CUR: whence = SEEK_CUR; break;
    case ZLIB_FILEFUNC_SEEK_END: whence = SEEK_END; break;
    default: return -1;
  }
  // An offset beyond what off_t holds turns negative here and is refused
  // by the seek itself.
  return ::fseeko(Stream(stream), static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

int ZCALLBACK CloseZipFile(voidpf, voidpf stream) { return std::fclose(Stream(stream)); }

int ZCALLBACK ZipFileError(voidpf, voidpf stream) { return std::ferror(Stream(stream)); }

}  // namespace

void FillZipFileFunctions(zlib_filefunc64_def* functions) {
  functions->zopen64_file = OpenZipFile;
  functions->zread_file = ReadZipFile;
  functions->zwrite_file = WriteZipFile;
  functions->ztell64_file = TellZipFile;
  functions->zseek64_file = SeekZipFile;
  functions->zclose_file = CloseZipFile;
  functions->zerror_file = ZipFileError;
  // The callbacks ignore their first argument, so there is nothing to pass.
  functions->opaque = nullptr;
}

}  // namespace platform

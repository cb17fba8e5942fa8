#include "platform/zip_file_functions.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace platform {
namespace {

// An open archive: the file, and where minizip stands in the view of it.
struct ZipStream {
  std::FILE* file = nullptr;
  const ZipFileView* view = nullptr;  // null: the file as it is
  std::uint64_t position = 0;         // in the view
  // Where the file stands: minizip reads headers a byte at a time, and a seek
  // before each read would throw stdio's buffer away every time.
  std::uint64_t filePosition = 0;
  bool failed = false;
};

ZipStream* Stream(voidpf stream) { return static_cast<ZipStream*>(stream); }

// minizip closes what this opens, through CloseZipFile: the stream is handed
// over, not owned here.
voidpf ZCALLBACK OpenZipFile(voidpf opaque, const void* name, int mode) {
  if (name == nullptr ||
      (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) {
    return nullptr;
  }
  FileHandle file = OpenFileForRead(static_cast<const char*>(name));
  if (!file) return nullptr;
  auto* stream = new ZipStream;
  stream->file = file.release();
  stream->view = static_cast<const ZipFileView*>(opaque);
  return stream;
}

// Reads what the view holds at the stream's position: the file's bytes
// before the cut, then the tail.
uLong ZCALLBACK ReadZipFile(voidpf, voidpf opaque, void* buffer, uLong size) {
  ZipStream* stream = Stream(opaque);
  if (stream->view == nullptr) {
    return static_cast<uLong>(std::fread(buffer, 1, size, stream->file));
  }
  const ZipFileView& view = *stream->view;
  auto* out = static_cast<char*>(buffer);
  uLong done = 0;
  if (stream->position < view.cut) {
    const auto wanted = static_cast<std::size_t>(
        std::min<std::uint64_t>(size, view.cut - stream->position));
    if (stream->filePosition != stream->position) {
      if (::fseeko(stream->file, static_cast<off_t>(stream->position), SEEK_SET) != 0) {
        stream->failed = true;
        return 0;
      }
      stream->filePosition = stream->position;
    }
    const std::size_t n = std::fread(out, 1, wanted, stream->file);
    stream->position += n;
    stream->filePosition += n;
    done += static_cast<uLong>(n);
    if (n < wanted) {
      stream->filePosition = ~std::uint64_t{0};  // unknown after a short read
      return done;
    }
  }
  const std::uint64_t inTail = stream->position - view.cut;
  if (done < size && inTail < view.tail.size()) {
    const auto n = static_cast<std::size_t>(
        std::min<std::uint64_t>(size - done, view.tail.size() - inTail));
    std::memcpy(out + done, view.tail.data() + inTail, n);
    stream->position += n;
    done += static_cast<uLong>(n);
  }
  return done;
}

uLong ZCALLBACK WriteZipFile(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellZipFile(voidpf, voidpf opaque) {
  ZipStream* stream = Stream(opaque);
  if (stream->view == nullptr) return static_cast<ZPOS64_T>(::ftello(stream->file));
  return stream->position;
}

long ZCALLBACK SeekZipFile(voidpf, voidpf opaque, ZPOS64_T offset, int origin) {
  ZipStream* stream = Stream(opaque);
  int whence = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: whence = SEEK_SET; break;
    case ZLIB_FILEFUNC_SEEK_CUR: whence = SEEK_CUR; break;
    case ZLIB_FILEFUNC_SEEK_END: whence = SEEK_END; break;
    default: return -1;
  }
  if (stream->view == nullptr) {
    // An offset beyond what off_t holds turns negative here and is refused
    // by the seek itself.
    return ::fseeko(stream->file, static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
  }
  // Relative seeks come as the two's complement of a negative distance.
  const std::uint64_t end = stream->view->cut + stream->view->tail.size();
  const std::uint64_t base =
      whence == SEEK_SET ? 0 : whence == SEEK_CUR ? stream->position : end;
  const std::uint64_t target = base + offset;
  if (static_cast<std::int64_t>(target) < 0) return -1;
  stream->position = target;
  return 0;
}

int ZCALLBACK CloseZipFile(voidpf, voidpf opaque) {
  ZipStream* stream = Stream(opaque);
  const int result = std::fclose(stream->file);
  delete stream;
  return result;
}

int ZCALLBACK ZipFileError(voidpf, voidpf opaque) {
  ZipStream* stream = Stream(opaque);
  return stream->failed || std::ferror(stream->file) ? 1 : 0;
}

}  // namespace

void FillZipFileFunctions(zlib_filefunc64_def* functions, const ZipFileView* view) {
  functions->zopen64_file = OpenZipFile;
  functions->zread_file = ReadZipFile;
  functions->zwrite_file = WriteZipFile;
  functions->ztell64_file = TellZipFile;
  functions->zseek64_file = SeekZipFile;
  functions->zclose_file = CloseZipFile;
  functions->zerror_file = ZipFileError;
  functions->opaque = const_cast<ZipFileView*>(view);
}

}  // namespace platform

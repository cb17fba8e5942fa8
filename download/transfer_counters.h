// How far the transfer has got, for the window's tick: the file's size, the
// bytes on disk when the transfer began, the bytes received since and the
// speed. The download worker writes them and the UI thread reads them, each
// call under the object's own lock, which is held only for the copy or the
// update. A reading never mixes the bytes on disk before one transfer with the
// bytes received by another, so together they are never more than the file,
// unless the server sends more than it announced.
#pragma once

#include <mutex>
#include <string>

struct TransferProgressValues {
  double remoteSize = 0;  // the file's size; -1 when the server did not say
  double localSize = 0;   // bytes on disk when the transfer began
  double received = 0;    // bytes of this transfer
  double speed = 0;       // bytes per second
  bool reconnecting = false;  // nothing arrives, and a connection is being made again
  int sources = 0;            // addresses with a request under way
  // An archive installed while it downloads: the game's size (0 when none is
  // being installed), the bytes of it written and the entry being written.
  double installTotal = 0;
  double installed = 0;
  std::string installing;
};

class TransferCounters {
 public:
  // A transfer of a file of `remoteSize` bytes begins with `localSize` of
  // them on disk (0 when the partial file starts over) and none received.
  // Download worker thread.
  void Begin(double remoteSize, double localSize);
  // This transfer has received `received` bytes, at `speed` bytes per second
  // on average; whether it is reconnecting; from how many addresses at once.
  // Download worker thread.
  void Update(double received, double speed, bool reconnecting, int sources = 0);
  // An install beside the transfer begins, of a game of `total` bytes. The
  // pass's thread.
  void BeginInstall(double total);
  // `bytes` more of the entry at `outputPath` are written. The pass's thread.
  void Installed(const char* outputPath, int bytes);
  // The transfer is over with `localSize` bytes on disk, all of them counted
  // there and none as received. Download worker thread.
  void End(double localSize);
  // Tests set the figures of a tick they stage. Any thread.
  void Set(const TransferProgressValues& values);
  // One consistent reading. Any thread.
  TransferProgressValues Read() const;

 private:
  mutable std::mutex lock_;
  TransferProgressValues values_;
};

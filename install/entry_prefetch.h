// Decoding the entries of an archive ahead of the extraction pass, on worker
// threads of its own, so that inflating runs beside the writing and on more
// than one core. The pass still takes every entry in order and does all the
// writing, reporting and printing itself; only the decoding moves.
//
// Memory stays bounded whatever the archive: a fixed pool of kBlockBytes
// blocks, and a fixed number of entries ahead of the pass.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "install/entry_decoder.h"
#include "install/zip_directory.h"
#include "platform/random_access_file.h"

class EntryPrefetch;

// What a worker decoded for one entry, in order.
struct DecodedBlock {
  unsigned char* data = nullptr;
  std::size_t size = 0;
  DecodeStatus status = DecodeStatus::kUnsure;
  std::uint32_t crc = 0;  // of the whole entry, with kLast
};

// The decoded data of one entry, for the pass thread; gives the entry up when
// it goes. Without a worker's data (not decodable, no prefetch) it is empty,
// unless the pass decodes the entry itself (DecodeHere).
class EntryStream {
 public:
  EntryStream() = default;
  ~EntryStream();
  EntryStream(EntryStream&& other) noexcept;
  EntryStream& operator=(EntryStream&& other) noexcept;

  // Pass thread: a stream that decodes the entry at `where` in `file`, which
  // outlives it, on the calling thread as Next asks, in the same blocks a
  // worker would hand over.
  static EntryStream DecodeHere(const platform::RandomAccessFile& file, const EntryLocation& where);

  // True when the data comes decoded; false when no one decoded it yet.
  bool Decoded() const { return job_ != nullptr || here_ != nullptr; }

  // Waits for the next block. The block before it is handed back, so the
  // result stays valid until the next call. Ends with kLast or kUnsure.
  const DecodedBlock& Next();

  // Gives the entry up: its blocks go back to the pool.
  void Reset();

 private:
  friend class EntryPrefetch;
  struct Job;
  struct Here;
  EntryStream(EntryPrefetch* owner, std::shared_ptr<Job> job);

  EntryPrefetch* owner_ = nullptr;
  std::shared_ptr<Job> job_;
  std::unique_ptr<Here> here_;  // decoding on the pass thread
  DecodedBlock current_;
};

class EntryPrefetch {
 public:
  EntryPrefetch() = default;
  // Stops the workers and waits for them.
  ~EntryPrefetch();
  EntryPrefetch(const EntryPrefetch&) = delete;
  EntryPrefetch& operator=(const EntryPrefetch&) = delete;

  // Starts the workers on the archive at `path`, whose directory
  // `directory` (outliving the prefetch) holds. False when that is not
  // possible or not worth it; every stream is then empty, and the pass reads
  // every entry itself.
  bool Start(const std::string& path, const ZipDirectory& directory);

  // Pass thread: the stream of entry `index` (counted from 0 in directory
  // order). Indices must rise; entries passed over are given up.
  EntryStream Take(std::uint64_t index);

 private:
  friend class EntryStream;
  using Job = EntryStream::Job;

  void WorkerLoop();
  // Under the lock: the next entry of the directory as a job, or null when
  // there is none.
  std::shared_ptr<Job> CreateNextJob();
  // Under the lock: false when the worker must stop decoding `job`.
  bool WaitForBlock(std::unique_lock<std::mutex>& lock, Job& job, unsigned char*& buffer);
  // Under the lock.
  void Release(Job& job);
  void GiveBack(unsigned char* buffer);

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;

  // The directory the workers take their entries from, and the next one.
  const ZipDirectory* directory_ = nullptr;
  std::size_t next_ = 0;
  bool walkerDone_ = true;  // until Start finds entries to walk
  std::uint64_t head_ = 0;  // the entry the pass is at
  std::deque<std::shared_ptr<Job>> jobs_;

  std::vector<std::unique_ptr<unsigned char[]>> pool_;
  std::vector<unsigned char*> free_;

  platform::RandomAccessFile file_;
  std::vector<std::thread> workers_;
};

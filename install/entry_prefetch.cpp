#include "install/entry_prefetch.h"

#include <algorithm>
#include <system_error>

#include "install/entry_rules.h"

namespace {

// More workers than this gain little: the pass writes every byte alone.
constexpr unsigned kMaxWorkers = 4;
constexpr std::size_t kBlocksPerWorker = 8;
// Entries made of little or nothing (directories, empty files) cost a job each
// but no block; this caps how many the workers run ahead.
constexpr std::size_t kMaxJobsAhead = 32;
// Blocks only the entry the pass is at may take: the others could otherwise
// fill the pool with data the pass cannot reach yet. Its worker needs one more
// than it holds back to hand anything over.
constexpr std::size_t kReservedBlocks = 1 + kHoldBackBlocks;
// Below this much to unpack, starting the workers and filling their pool costs
// more than the second core gains (and small archives are the common hostile
// input, so they should take the plainest path).
constexpr std::uint64_t kMinBytesForWorkers = 1024 * 1024;

}  // namespace

struct EntryStream::Job {
  std::uint64_t index = 0;
  bool decodable = false;
  EntryLocation where;
  std::deque<DecodedBlock> blocks;  // decoded, waiting for the pass
  bool done = false;                // its worker adds nothing more
  bool givenUp = false;             // the pass has no use for the rest
};

// Decoding on the pass thread, with the same hold-back as a worker: a
// deflated block minizip could still read is handed out only once the block
// after it decoded (see kHoldBackBlocks), so each block has a buffer.
struct EntryStream::Here {
  Here(const platform::RandomAccessFile& file, const EntryLocation& where)
      : decoder(file, where),
        holdBack(where.method == kMethodDeflated && !where.alone) {
    static_assert(kHoldBackBlocks == 1, "one block held, one decoded");
    buffers[0].reset(new unsigned char[kBlockBytes]);
    if (holdBack) buffers[1].reset(new unsigned char[kBlockBytes]);
  }
  // The next block, decoded into the buffer after the last one used.
  DecodedBlock Decode() {
    DecodedBlock block;
    block.data = buffers[nextBuffer].get();
    if (holdBack) nextBuffer = 1 - nextBuffer;
    block.status = decoder.Next(block.data, block.size);
    block.crc = decoder.Crc();
    return block;
  }
  DecodedBlock Next() {
    if (!holdBack) return Decode();
    if (!holding) {
      held = Decode();
      holding = true;
    }
    // Nothing follows a final block (nor one minizip must read after).
    if (held.status != DecodeStatus::kMore) {
      holding = false;
      return held;
    }
    const DecodedBlock following = Decode();
    // What was held back may come from data minizip refuses: minizip reads
    // it instead.
    if (following.status == DecodeStatus::kUnsure) {
      holding = false;
      return following;
    }
    const DecodedBlock ready = held;
    held = following;
    return ready;
  }

  EntryDecoder decoder;
  const bool holdBack;
  std::unique_ptr<unsigned char[]> buffers[2];
  std::size_t nextBuffer = 0;
  DecodedBlock held;
  bool holding = false;
};

EntryStream EntryStream::DecodeHere(const platform::RandomAccessFile& file,
                                    const EntryLocation& where) {
  EntryStream stream;
  stream.here_ = std::make_unique<Here>(file, where);
  return stream;
}

EntryStream::EntryStream(EntryPrefetch* owner, std::shared_ptr<Job> job)
    : owner_(owner), job_(std::move(job)) {}

EntryStream::~EntryStream() { Reset(); }

EntryStream::EntryStream(EntryStream&& other) noexcept { *this = std::move(other); }

EntryStream& EntryStream::operator=(EntryStream&& other) noexcept {
  if (this != &other) {
    Reset();
    owner_ = other.owner_;
    job_ = std::move(other.job_);
    here_ = std::move(other.here_);
    current_ = other.current_;
    other.owner_ = nullptr;
    other.current_ = DecodedBlock();
  }
  return *this;
}

const DecodedBlock& EntryStream::Next() {
  if (here_ != nullptr) {
    current_ = here_->Next();
    return current_;
  }
  std::unique_lock<std::mutex> lock(owner_->mutex_);
  if (current_.data != nullptr) {
    owner_->GiveBack(current_.data);
    owner_->changed_.notify_all();
  }
  current_ = DecodedBlock();
  owner_->changed_.wait(lock, [&] { return !job_->blocks.empty() || job_->done; });
  if (!job_->blocks.empty()) {
    current_ = job_->blocks.front();
    job_->blocks.pop_front();
  }
  return current_;
}

void EntryStream::Reset() {
  if (here_ != nullptr) {
    here_.reset();
    current_ = DecodedBlock();
  }
  if (job_ == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(owner_->mutex_);
    owner_->GiveBack(current_.data);
    owner_->Release(*job_);
  }
  owner_->changed_.notify_all();
  job_.reset();
  owner_ = nullptr;
  current_ = DecodedBlock();
}

EntryPrefetch::~EntryPrefetch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

bool EntryPrefetch::Start(const std::string& path, const ZipDirectory& directory) {
  walkerDone_ = true;
  if (directory.UncompressedTotal() < kMinBytesForWorkers || !file_.Open(path)) return false;
  directory_ = &directory;
  next_ = 0;
  walkerDone_ = false;
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkers);
  for (std::size_t i = 0; i < workers * kBlocksPerWorker; ++i) {
    pool_.emplace_back(new unsigned char[kBlockBytes]);
    free_.push_back(pool_.back().get());
  }
  for (unsigned i = 0; i < workers; ++i) {
    try {
      workers_.emplace_back(&EntryPrefetch::WorkerLoop, this);
    } catch (const std::system_error&) {
      break;  // fewer workers do; none, and the pass reads alone
    }
  }
  if (workers_.empty()) walkerDone_ = true;
  return !workers_.empty();
}

EntryStream EntryPrefetch::Take(std::uint64_t index) {
  std::unique_lock<std::mutex> lock(mutex_);
  head_ = index;
  while (!jobs_.empty() && jobs_.front()->index < index) Release(*jobs_.front());
  changed_.notify_all();
  std::shared_ptr<Job> job;
  changed_.wait(lock, [&] {
    if (!jobs_.empty() && jobs_.front()->index == index) job = jobs_.front();
    return job != nullptr || walkerDone_ || next_ > index;
  });
  if (job == nullptr || !job->decodable) {
    if (job != nullptr) Release(*job);
    return EntryStream();
  }
  return EntryStream(this, job);
}

void EntryPrefetch::Release(Job& job) {
  job.givenUp = true;
  for (const DecodedBlock& block : job.blocks) GiveBack(block.data);
  job.blocks.clear();
  jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(),
                             [&](const std::shared_ptr<Job>& held) { return held.get() == &job; }),
              jobs_.end());
}

void EntryPrefetch::GiveBack(unsigned char* buffer) {
  if (buffer != nullptr) free_.push_back(buffer);
}

std::shared_ptr<EntryPrefetch::Job> EntryPrefetch::CreateNextJob() {
  if (walkerDone_ || next_ >= directory_->entries.size()) {
    walkerDone_ = true;
    return nullptr;
  }
  const ZipEntry& entry = directory_->entries[next_];
  auto job = std::make_shared<Job>();
  job->index = next_++;
  job->where.method = entry.method;
  job->where.compressedSize = entry.compressedSize;
  job->where.uncompressedSize = entry.uncompressedSize;
  job->where.crc = entry.crc;
  job->where.dataOffset = entry.dataOffset;
  job->where.alone = !entry.fitsMinizip;
  // Encrypted entries stay with the pass, which refuses them, as it refuses
  // other methods.
  const bool plain = (entry.flags & kEncryptedFlag) == 0;
  job->decodable = plain && IsSupportedMethod(job->where.method) && entry.dataOffset != 0;
  jobs_.push_back(job);
  return job;
}

bool EntryPrefetch::WaitForBlock(std::unique_lock<std::mutex>& lock, Job& job,
                                 unsigned char*& buffer) {
  changed_.wait(lock, [&] {
    if (stopping_ || job.givenUp) return true;
    const std::size_t reserve = job.index == head_ ? 0 : kReservedBlocks;
    return free_.size() > reserve;
  });
  if (stopping_ || job.givenUp) return false;
  buffer = free_.back();
  free_.pop_back();
  return true;
}

void EntryPrefetch::WorkerLoop() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || walkerDone_ || jobs_.size() < kMaxJobsAhead; });
      if (stopping_) return;
      job = CreateNextJob();
    }
    changed_.notify_all();
    if (job == nullptr) return;
    if (!job->decodable) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        job->done = true;
      }
      changed_.notify_all();
      continue;
    }
    EntryDecoder decoder(file_, job->where);
    // Deflated blocks wait here until the next one is decoded (see kHoldBackBlocks).
    const std::size_t holdBack = job->where.method == kMethodDeflated ? kHoldBackBlocks : 0;
    std::deque<DecodedBlock> held;
    DecodeStatus status = DecodeStatus::kMore;
    while (status == DecodeStatus::kMore) {
      unsigned char* buffer = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!WaitForBlock(lock, *job, buffer)) {
          for (const DecodedBlock& block : held) GiveBack(block.data);
          job->done = true;
          break;
        }
      }
      std::size_t size = 0;
      status = decoder.Next(buffer, size);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        held.push_back(DecodedBlock{buffer, size, status, decoder.Crc()});
        if (status == DecodeStatus::kUnsure) {
          // What was held back may come from data minizip refuses: minizip
          // reads it instead.
          for (std::size_t i = 0; i + 1 < held.size(); ++i) GiveBack(held[i].data);
          held.erase(held.begin(), held.end() - 1);
        }
        const std::size_t keep = status == DecodeStatus::kMore ? holdBack : 0;
        while (held.size() > keep) {
          if (job->givenUp) {
            GiveBack(held.front().data);
          } else {
            job->blocks.push_back(held.front());
          }
          held.pop_front();
        }
        if (status != DecodeStatus::kMore) job->done = true;
      }
      changed_.notify_all();
    }
  }
}

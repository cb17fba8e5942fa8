/*
 * Holds one set of progress figures that the calls replace or add to under a single lock, from
 * Begin through Update to End.
 */
#include "download/transfer_counters.h"

// Clears the install figures too, so BeginInstall has to come after it.
void TransferCounters::Begin(double remoteSize, double localSize) {
  std::lock_guard<std::mutex> guard(lock_);
  values_.installTotal = 0;
  values_.installed = 0;
  values_.installing.clear();
  values_.remoteSize = remoteSize;
  values_.localSize = localSize;
  values_.received = 0;
  values_.speed = 0;
  values_.reconnecting = false;
  values_.sources = 0;
}

void TransferCounters::Update(double received, double speed, bool reconnecting, int sources) {
  std::lock_guard<std::mutex> guard(lock_);
  values_.received = received;
  values_.speed = speed;
  values_.reconnecting = reconnecting;
  values_.sources = sources;
}

void TransferCounters::BeginInstall(double total) {
  std::lock_guard<std::mutex> guard(lock_);
  values_.installTotal = total;
  values_.installed = 0;
}

void TransferCounters::Installed(const char* outputPath, int bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  // Adds, where Update replaces: `bytes` is the share of this step, not a total.
  values_.installed += bytes;
  values_.installing = outputPath;
}

void TransferCounters::End(double localSize) {
  std::lock_guard<std::mutex> guard(lock_);
  values_.localSize = localSize;
  // These bytes are in `localSize` by now: after 40 on disk and 60 received, End(100) must read as
  // 100, not 160. The speed and the install figures are left as they stand.
  values_.received = 0;
  values_.reconnecting = false;
  values_.sources = 0;
}

void TransferCounters::Set(const TransferProgressValues& values) {
  std::lock_guard<std::mutex> guard(lock_);
  values_ = values;
}

TransferProgressValues TransferCounters::Read() const {
  std::lock_guard<std::mutex> guard(lock_);
  return values_;
}

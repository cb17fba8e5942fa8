#include "download/transfer_counters.h"

void TransferCounters::Begin(double remoteSize, double localSize) {
  std::lock_guard<std::mutex> guard(lock_);
  values_.remoteSize = remoteSize;
  values_.localSize = localSize;
  values_.received = 0;
  values_.speed = 0;
}

void TransferCounters::SetReceived(double received) {
  std::lock_guard<std::mutex> guard(lock_);
  values_.received = received;
}

void TransferCounters::SetSpeed(double speed) {
  std::lock_guard<std::mutex> guard(lock_);
  values_.speed = speed;
}

void TransferCounters::End(double localSize) {
  std::lock_guard<std::mutex> guard(lock_);
  values_.localSize = localSize;
  values_.received = 0;
}

void TransferCounters::Set(const TransferProgressValues& values) {
  std::lock_guard<std::mutex> guard(lock_);
  values_ = values;
}

TransferProgressValues TransferCounters::Read() const {
  std::lock_guard<std::mutex> guard(lock_);
  return values_;
}

#include "capture/encode_pool.h"

#include <sched.h>

namespace qv {

unsigned TEncodePool::UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask, not the machine's core count: a server pinned to two cores gains
  // nothing from fifteen workers.
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

bool TEncodeJob::TryRun() {
  if (FTaken.exchange(true)) return false;
  FWork();
  {
    std::lock_guard<std::mutex> lock(FLock);
    FDone = true;
  }
  FDoneSignal.notify_all();
  return true;
}

void TEncodeJob::Wait() {
  if (TryRun()) return;
  std::unique_lock<std::mutex> lock(FLock);
  FDoneSignal.wait(lock, [this] { return FDone; });
}

void TEncodeJob::Cancel() {
  if (!FTaken.exchange(true)) return;
  std::unique_lock<std::mutex> lock(FLock);
  FDoneSignal.wait(lock, [this] { return FDone; });
}

TEncodePool::TEncodePool(unsigned AThreads) {
  for (unsigned i = 0; i < AThreads; ++i) FThreads.emplace_back([this] { WorkerLoop(); });
}

TEncodePool::~TEncodePool() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStopping = true;
  }
  FWorkSignal.notify_all();
  for (std::thread& t : FThreads) t.join();
}

std::shared_ptr<TEncodeJob> TEncodePool::Submit(std::function<void()> AWork) {
  auto job = std::make_shared<TEncodeJob>(std::move(AWork));
  {
    std::lock_guard<std::mutex> lock(FLock);
    FQueue.push_back(job);
  }
  FWorkSignal.notify_one();
  return job;
}

void TEncodePool::WorkerLoop() {
  for (;;) {
    std::shared_ptr<TEncodeJob> job;
    {
      std::unique_lock<std::mutex> lock(FLock);
      FWorkSignal.wait(lock, [this] { return FStopping || !FQueue.empty(); });
      if (FQueue.empty()) return;
      job = std::move(FQueue.front());
      FQueue.pop_front();
    }
    job->TryRun();
  }
}

}  // namespace qv

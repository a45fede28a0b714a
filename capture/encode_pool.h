#pragma once
// The worker threads that encode the image parts of a capture pass, one per core this
// process may run on. A waiting caller runs a job itself when no worker has taken it yet, so
// the thread of the pass is never idle while there is encoding to do.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qv {

class TEncodeJob {
 public:
  explicit TEncodeJob(std::function<void()> AWork) : FWork(std::move(AWork)) {}
  // Runs the work here unless a worker has it; then waits until it is done.
  void Wait();
  // A job nobody has started yet never runs; one already running is waited for.
  void Cancel();

 private:
  friend class TEncodePool;
  // True when this call claimed the job and ran it.
  bool TryRun();

  std::function<void()> FWork;
  std::atomic<bool> FTaken{false};
  std::mutex FLock;
  std::condition_variable FDoneSignal;
  bool FDone = false;
};

class TEncodePool {
 public:
  explicit TEncodePool(unsigned AThreads);
  ~TEncodePool();
  TEncodePool(const TEncodePool&) = delete;
  TEncodePool& operator=(const TEncodePool&) = delete;

  // The cores this process may run on: the worker count of a capture engine's pool.
  static unsigned UsableCores();
  // The work must not throw: it keeps its errors in its own result.
  std::shared_ptr<TEncodeJob> Submit(std::function<void()> AWork);
  unsigned ThreadCount() const { return static_cast<unsigned>(FThreads.size()); }

 private:
  void WorkerLoop();

  std::mutex FLock;
  std::condition_variable FWorkSignal;
  std::deque<std::shared_ptr<TEncodeJob>> FQueue;
  bool FStopping = false;
  std::vector<std::thread> FThreads;
};

}  // namespace qv

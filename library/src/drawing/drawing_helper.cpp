/*
 * Runs two jobs at once, one on the caller and one on a single kept thread that sleeps between
 * calls. runBeside claims that thread through call_, posts the second job, runs the first itself
 * and then waits. The job slot and its flags change only under mutex_.
 */
#include "drawing_helper.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace kestrum::detail {
namespace {

class Helper {
 public:
  ~Helper() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

  // One call at a time; false when another call has the helper.
  std::mutex& callMutex() { return call_; }

  // Called with call_ held, so two callers cannot both start the thread; after a failure the next
  // call tries again.
  bool started() {
    if (thread_.joinable()) return true;
    try {
      thread_ = std::thread([this] { serve(); });
    } catch (...) {
      return false;
    }
    return true;
  }

  void begin(void (*job)(void*), void* data) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = job;
      data_ = data;
      // Cleared before the wake-up, or awaitEnd could return on the previous job's true.
      finished_ = false;
    }
    wake_.notify_one();
  }

  void awaitEnd() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return finished_; });
  }

 private:
  void serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return job_ != nullptr || stop_; });
      if (stop_) return;
      void (*job)(void*) = job_;
      void* data = data_;
      lock.unlock();
      job(data);
      lock.lock();
      // Without this reset the wait above would pass at once and run the same job again.
      job_ = nullptr;
      finished_ = true;
      done_.notify_one();
    }
  }

  std::mutex call_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  void (*job_)(void*) = nullptr;
  void* data_ = nullptr;
  bool finished_ = true;
  bool stop_ = false;
  std::thread thread_;
};

Helper& helper() {
  static Helper theHelper;
  return theHelper;
}

}  // namespace

void runBeside(void (*first)(void*), void* firstData, void (*second)(void*), void* secondData) {
  Helper& h = helper();
  std::unique_lock<std::mutex> call(h.callMutex(), std::try_to_lock);
  if (!call.owns_lock() || !h.started()) {
    first(firstData);
    second(secondData);
    return;
  }
  h.begin(second, secondData);
  first(firstData);
  // The callables' data may live on the caller's stack, so it must outlast the helper's job.
  h.awaitEnd();
}

}  // namespace kestrum::detail

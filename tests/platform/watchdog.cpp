// A gtest listener that aborts the test program when one test runs too long,
// so that a deadlock in the message core fails fast and names the test instead
// of hanging until ctest's timeout. Limit: ORV_TEST_WATCHDOG_SECONDS (default 60).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Aborts the program when a test outlives its limit, using a second thread that sleeps on a
// condition variable. OnTestStart sets name and deadline and arms it, OnTestEnd disarms it, and
// both wake Loop to look again. mu_ guards name_, deadline_, armed_ and stop_; limit_ is set
// before the thread starts and only read afterwards.
class Watchdog : public ::testing::EmptyTestEventListener {
 public:
  void OnTestProgramStart(const ::testing::UnitTest&) override {
    const char* env = std::getenv("ORV_TEST_WATCHDOG_SECONDS");
    // atoi gives 0 for text that is no number, so such a value keeps the default.
    if (env && std::atoi(env) > 0) limit_ = std::chrono::seconds(std::atoi(env));
    thread_ = std::thread([this] { Loop(); });
  }

  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    {
      std::lock_guard<std::mutex> lk(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    // A std::thread destroyed while joinable terminates the program.
    if (thread_.joinable()) thread_.join();
  }

  void OnTestStart(const ::testing::TestInfo& info) override {
    std::lock_guard<std::mutex> lk(mu_);
    name_ = std::string(info.test_suite_name()) + "." + info.name();
    deadline_ = std::chrono::steady_clock::now() + limit_;
    armed_ = true;
    cv_.notify_all();
  }

  void OnTestEnd(const ::testing::TestInfo&) override {
    std::lock_guard<std::mutex> lk(mu_);
    armed_ = false;
    cv_.notify_all();
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lk(mu_);
    while (!stop_) {
      if (!armed_) {
        cv_.wait(lk);
        continue;
      }
      cv_.wait_until(lk, deadline_);
      // The wait also ends on a notification or spuriously, so the state and the clock are checked
      // again.
      if (armed_ && !stop_ && std::chrono::steady_clock::now() >= deadline_) {
        std::fprintf(stderr, "\nwatchdog: %s still running after %lld s (deadlock?), aborting\n",
                     name_.c_str(), static_cast<long long>(limit_.count()));
        std::fflush(stderr);
        std::abort();
      }
    }
  }

  std::chrono::seconds limit_{60};
  std::mutex mu_;
  std::condition_variable cv_;
  std::thread thread_;
  std::string name_;
  std::chrono::steady_clock::time_point deadline_;
  bool armed_ = false;
  bool stop_ = false;
};

// Runs during static initialisation, before the tests. Append hands the listener to gtest, which
// deletes it.
[[maybe_unused]] const bool kRegistered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new Watchdog);
  return true;
}();

}  // namespace

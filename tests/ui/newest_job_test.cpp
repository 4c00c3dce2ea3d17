#include "ui/newest_job.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace quorvel::ui {
namespace {

// Holds the first job on the job thread until the test lets it go, so that
// what is asked meanwhile is asked while a job runs, on any machine. A job
// held on the window's thread would hold it for ever: after a minute it
// gives up and says so.
class TGate {
 public:
  void Enter() {
    std::unique_lock lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    gaveUp_ = !changed_.wait_for(lock, std::chrono::minutes(1), [this] { return open_; });
  }
  bool GaveUp() {
    std::lock_guard lock(mutex_);
    return gaveUp_;
  }
  void WaitUntilEntered() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return entered_; });
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool open_ = false;
  bool gaveUp_ = false;
};

struct TLog {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> done;  // on the job thread
  std::vector<std::string> delivered;  // on the window's thread
};

TNewestJob::TJob Job(TLog& log, const std::string& name, TGate* gate = nullptr) {
  return [&log, name, gate](const TNewestJob::TSuperseded&) -> TNewestJob::TDelivery {
    if (gate != nullptr) gate->Enter();
    {
      std::lock_guard lock(log.mutex);
      log.done.push_back(name);
    }
    log.changed.notify_all();
    return [&log, name] { log.delivered.push_back(name); };
  };
}

// Asking returns at once, and the window's events are handled while the job
// runs. Jobs asked for while one runs: only the newest is done, and only its
// delivery is made; the one running is finished but not delivered.
TEST(NewestJob, DoesOnlyTheNewestOfTheJobsAskedForWhileOneRuns) {
  TLog log;
  TGate gate;
  TNewestJob job;
  QSignalSpy done(&job, &TNewestJob::Done);
  job.Ask(Job(log, "first", &gate));
  gate.WaitUntilEntered();
  bool answered = false;
  QTimer::singleShot(0, [&] { answered = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 60000));
  EXPECT_TRUE(job.Busy());
  for (const char* name : {"second", "third", "newest"}) job.Ask(Job(log, name));
  EXPECT_TRUE(job.Busy());
  gate.Open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !job.Busy(); }, 60000));
  QTest::qWait(0);
  std::lock_guard lock(log.mutex);
  EXPECT_EQ(log.done, (std::vector<std::string>{"first", "newest"}));
  EXPECT_EQ(log.delivered, std::vector<std::string>{"newest"});
  EXPECT_EQ(done.count(), 1);
  EXPECT_FALSE(gate.GaveUp()) << "the job held the window's thread";
}

// A job done but not yet delivered when another is asked for is never
// delivered, however the two threads met.
TEST(NewestJob, DropsTheDeliveryOfAJobAskedAgainBeforeItArrived) {
  TLog log;
  TNewestJob job;
  job.Ask(Job(log, "first"));
  {
    // Without handling events, so that its delivery cannot arrive first.
    std::unique_lock lock(log.mutex);
    log.changed.wait(lock, [&] { return !log.done.empty(); });
  }
  job.Ask(Job(log, "second"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !job.Busy(); }, 60000));
  EXPECT_EQ(log.delivered, std::vector<std::string>{"second"});
}

// Dropped, nothing asked so far is delivered, and nothing is left to wait
// for; a long job may see it and give up.
TEST(NewestJob, DropLeavesNothingToDeliver) {
  TLog log;
  TGate gate;
  TNewestJob job;
  bool sawSuperseded = false;
  job.Ask([&](const TNewestJob::TSuperseded& superseded) -> TNewestJob::TDelivery {
    gate.Enter();
    sawSuperseded = superseded();
    return [&log] { log.delivered.push_back("dropped"); };
  });
  gate.WaitUntilEntered();
  job.Drop();
  EXPECT_FALSE(job.Busy());
  gate.Open();
  job.Ask(Job(log, "after"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !job.Busy(); }, 60000));
  EXPECT_TRUE(sawSuperseded);
  EXPECT_EQ(log.delivered, std::vector<std::string>{"after"});
}

}  // namespace
}  // namespace quorvel::ui

#pragma once
// A thread of its own that does only the newest of the jobs asked of it,
// so that the window asks again on every change and never waits: a job
// asked for while another runs replaces any job still waiting, and what a
// job gives is handed over only while no newer job has been asked for.

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace quorvel::ui {

class TNewestJob : public QObject {
  Q_OBJECT

 public:
  // What a job hands over: called on this object's thread.
  using TDelivery = std::function<void()>;
  // Whether a newer job has been asked for (or this object is going): a
  // long job may ask it now and then and give up.
  using TSuperseded = std::function<bool()>;
  // A job: done on the job thread, it gives its delivery (or none).
  using TJob = std::function<TDelivery(const TSuperseded& superseded)>;

  explicit TNewestJob(QObject* parent = nullptr);
  // Drops a job still waiting and waits for the one running, whose
  // delivery is dropped.
  ~TNewestJob() override;
  TNewestJob(const TNewestJob&) = delete;
  TNewestJob& operator=(const TNewestJob&) = delete;

  // Asks for job, in place of any job asked for before: one still waiting
  // is never done, and the delivery of one running is dropped. Returns at
  // once.
  void Ask(TJob job);
  // Drops every job asked for so far, as a newer one would.
  void Drop();

  // A job asked for has not yet been delivered (nor dropped by Drop).
  bool Busy() const { return busy_; }

 signals:
  // The newest job's delivery has been made, and it asked for no other:
  // nothing is left to do.
  void Done();

 private:
  void Work();
  bool Superseded(std::uint64_t number);

  std::mutex mutex_;
  std::condition_variable asked_;
  TJob waiting_;               // the newest job not yet taken
  std::uint64_t asks_ = 0;     // jobs asked for, and drops; guarded by mutex_
  bool stopping_ = false;      // guarded by mutex_
  bool busy_ = false;          // this object's thread only
  std::thread thread_;
};

}  // namespace quorvel::ui

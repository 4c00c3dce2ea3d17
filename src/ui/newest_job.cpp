#include "ui/newest_job.h"

#include <utility>

namespace quorvel::ui {

TNewestJob::TNewestJob(QObject* parent) : QObject(parent) { thread_ = std::thread([this] { Work(); }); }

TNewestJob::~TNewestJob() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    waiting_ = nullptr;
  }
  asked_.notify_all();
  thread_.join();
}

void TNewestJob::Ask(TJob job) {
  {
    std::lock_guard lock(mutex_);
    waiting_ = std::move(job);
    ++asks_;
  }
  busy_ = true;
  asked_.notify_all();
}

void TNewestJob::Drop() {
  {
    std::lock_guard lock(mutex_);
    waiting_ = nullptr;
    ++asks_;
  }
  busy_ = false;
}

bool TNewestJob::Superseded(std::uint64_t number) {
  std::lock_guard lock(mutex_);
  return stopping_ || asks_ != number;
}

void TNewestJob::Work() {
  for (;;) {
    TJob job;
    std::uint64_t number = 0;
    {
      std::unique_lock lock(mutex_);
      asked_.wait(lock, [this] { return stopping_ || waiting_ != nullptr; });
      if (stopping_) return;
      job = std::move(waiting_);
      waiting_ = nullptr;
      number = asks_;
    }
    TDelivery delivery;
    try {
      delivery = job([this, number] { return Superseded(number); });
    } catch (...) {
      // A job says its own failures in its delivery; one that throws
      // delivers nothing, and the window is not left waiting.
    }
    // Dropped with this object if it goes first; dropped on arrival if a
    // newer job has been asked for by then.
    QMetaObject::invokeMethod(
        this,
        [this, number, delivery = std::move(delivery)] {
          {
            std::lock_guard lock(mutex_);
            if (asks_ != number) return;  // asked again since it was made
          }
          busy_ = false;
          if (delivery) delivery();
          // A delivery may ask for the next job itself.
          if (!busy_) emit Done();
        },
        Qt::QueuedConnection);
  }
}

}  // namespace quorvel::ui

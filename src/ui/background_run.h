#pragma once
// The conversion run on a thread of its own, so that the window goes on
// drawing and answering while it converts; the window only shows what the
// run reports.

#include <QObject>
#include <QString>

#include <atomic>
#include <thread>

#include "convert/conversion.h"

namespace quorvel::ui {

class TBackgroundRun : public QObject {
  Q_OBJECT

 public:
  explicit TBackgroundRun(QObject* parent = nullptr);
  // Asks a run still going to stop and waits for the files in flight.
  ~TBackgroundRun() override;
  TBackgroundRun(const TBackgroundRun&) = delete;
  TBackgroundRun& operator=(const TBackgroundRun&) = delete;

  // Starts RunConversion with request on a new thread; Finished follows.
  // The run's questions and events reach host on this object's thread, in
  // the order the run makes them; its StopRequested is answered here
  // (RequestStop), not asked of host. host must outlive this object. Does
  // nothing while a run is going on.
  void Start(TConversionHost& host, const TConversionRequest& request);
  // From Start until Finished is emitted.
  bool Running() const { return running_; }
  // The run stops before the next file's turn, or while it waits for a
  // file, and writes nothing more; a question it is waiting on counts as
  // answered No.
  void RequestStop();
  bool StopRequested() const { return stop_; }
  // What became of the last run, from its Finished until the next Start.
  const TRunRecord& Record() const { return record_; }

 signals:
  // The run has ended and every host call it made has been delivered.
  // failure: the message of what ended it by escaping it; empty when it
  // returned.
  void Finished(const QString& failure);

 private:
  class TRelay;

  std::atomic<bool> stop_ = false;
  bool running_ = false;
  TRunRecord record_;  // written by the run's thread until Finished
  std::thread thread_;
};

}  // namespace quorvel::ui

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
  // host is called on this object's thread only, in the order the run calls
  // it; it must outlive this object.
  explicit TBackgroundRun(TConversionHost& host, QObject* parent = nullptr);
  // Asks a run still going to stop and waits for the files in flight.
  ~TBackgroundRun() override;
  TBackgroundRun(const TBackgroundRun&) = delete;
  TBackgroundRun& operator=(const TBackgroundRun&) = delete;

  // Starts RunConversion with request on a new thread; Finished follows.
  // Does nothing while a run is going on.
  void Start(const TConversionRequest& request);
  // From Start until Finished is emitted.
  bool Running() const { return running_; }
  // The run stops before the next file's turn, or while it waits for a
  // file, and writes nothing more; a question it is waiting on counts as
  // answered No.
  void RequestStop();
  bool StopRequested() const { return stop_; }

 signals:
  // The run has ended and every host call it made has been delivered.
  // failure: the message of what ended it by escaping it; empty when it
  // returned.
  void Finished(const QString& failure);

 private:
  class TRelay;

  TConversionHost& host_;
  std::atomic<bool> stop_ = false;
  bool running_ = false;
  std::thread thread_;
};

}  // namespace quorvel::ui

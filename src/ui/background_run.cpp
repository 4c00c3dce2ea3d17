#include "ui/background_run.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "core/messages.h"

namespace quorvel::ui {
namespace {

// How often a run waiting for the answer to its question looks whether it
// should stop instead.
constexpr std::chrono::milliseconds kStopLookInterval{50};

// An answer given on the window's thread to a run waiting on its own.
struct TAnswer {
  std::mutex mutex;
  std::condition_variable given;
  std::optional<TConfirmationAnswer> answer;
};

}  // namespace

// The host the run calls on its own thread. Every call reaches the window's
// host as an event of the TBackgroundRun's thread, in the order made; only
// the question waits for its answer, and the stop is answered here.
class TBackgroundRun::TRelay : public TConversionHost {
 public:
  TRelay(TBackgroundRun& run, TConversionHost& host) : run_(run), host_(host) {}

  TConfirmationAnswer AskConfirmation(const TConfirmation& question) override {
    if (run_.stop_) return caNo;  // the window is closing: no question
    auto given = std::make_shared<TAnswer>();
    Post([given, question](TConversionHost& host) {
      const TConfirmationAnswer answer = host.AskConfirmation(question);
      {
        std::lock_guard lock(given->mutex);
        given->answer = answer;
      }
      given->given.notify_all();
    });
    std::unique_lock lock(given->mutex);
    while (!given->given.wait_for(lock, kStopLookInterval, [&] { return given->answer.has_value(); })) {
      if (run_.stop_) return caNo;
    }
    return *given->answer;
  }

  bool StopRequested() override { return run_.stop_; }

  void Report(const TRunEvent& event) override {
    Post([event](TConversionHost& host) { host.Report(event); });
  }

 private:
  // Queued to the TBackgroundRun: a call still waiting when it is destroyed
  // is dropped with it, never made on a host that may be gone.
  template <typename Call>
  void Post(Call call) {
    QMetaObject::invokeMethod(&run_, [&host = host_, call = std::move(call)] { call(host); }, Qt::QueuedConnection);
  }

  TBackgroundRun& run_;
  TConversionHost& host_;
};

TBackgroundRun::TBackgroundRun(QObject* parent) : QObject(parent) {}

TBackgroundRun::~TBackgroundRun() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void TBackgroundRun::Start(TConversionHost& host, const TConversionRequest& request) {
  if (running_) return;
  stop_ = false;
  running_ = true;
  record_ = TRunRecord{};
  try {
    thread_ = std::thread([this, &host, request] {
      TRelay relay(*this, host);
      QString failure;
      try {
        RunConversion(relay, request, record_);
      } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
      } catch (...) {
        failure = QString::fromStdString(MessageText(TMessage::msUnknownError));
      }
      // After every call the run made, so the host has seen them all.
      QMetaObject::invokeMethod(
          this,
          [this, failure] {
            thread_.join();
            running_ = false;
            emit Finished(failure);
          },
          Qt::QueuedConnection);
    });
  } catch (...) {
    running_ = false;
    throw;
  }
}

void TBackgroundRun::RequestStop() { stop_ = true; }

}  // namespace quorvel::ui

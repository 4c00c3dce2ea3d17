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
  std::optional<bool> yes;
};

}  // namespace

// The host the run calls on its own thread. Every call reaches the window's
// host as an event of the TBackgroundRun's thread, in the order made; only
// the question waits for its answer.
class TBackgroundRun::TRelay : public TConversionHost {
 public:
  TRelay(TBackgroundRun& run, TConversionSettings settings) : run_(run), settings_(std::move(settings)) {}

  TConversionSettings ReadSettings() override { return settings_; }

  bool AskConfirmation(const std::string& question) override {
    if (run_.stop_) return false;  // the window is closing: no question
    auto answer = std::make_shared<TAnswer>();
    Post([answer, question](TConversionHost& host) {
      const bool yes = host.AskConfirmation(question);
      {
        std::lock_guard lock(answer->mutex);
        answer->yes = yes;
      }
      answer->given.notify_all();
    });
    std::unique_lock lock(answer->mutex);
    while (!answer->given.wait_for(lock, kStopLookInterval, [&] { return answer->yes.has_value(); })) {
      if (run_.stop_) return false;
    }
    return *answer->yes;
  }

  void ShowProgress(int total) override {
    Post([total](TConversionHost& host) { host.ShowProgress(total); });
  }
  void ReportFile(int index, const std::string& fileName) override {
    Post([index, fileName](TConversionHost& host) { host.ReportFile(index, fileName); });
  }
  void HideProgress() override {
    Post([](TConversionHost& host) { host.HideProgress(); });
  }
  bool StopRequested() override { return run_.stop_; }
  void ReportSkipped(int index, const std::string& path, const std::string& reason) override {
    Post([index, path, reason](TConversionHost& host) { host.ReportSkipped(index, path, reason); });
  }
  void ReportFailure(int index, const std::string& path, const std::string& message) override {
    Post([index, path, message](TConversionHost& host) { host.ReportFailure(index, path, message); });
  }
  void ReportReplaced(int index, const std::string& path, const std::string& earlierPath) override {
    Post([index, path, earlierPath](TConversionHost& host) { host.ReportReplaced(index, path, earlierPath); });
  }
  void ReportOutputFolderFailed(const std::string& outputFolder, const std::string& reason) override {
    Post([outputFolder, reason](TConversionHost& host) { host.ReportOutputFolderFailed(outputFolder, reason); });
  }
  void ReportWarning(int index, const std::string& path, const std::string& message) override {
    Post([index, path, message](TConversionHost& host) { host.ReportWarning(index, path, message); });
  }
  void ReportNotRead(const std::vector<TExtensionCount>& counts) override {
    Post([counts](TConversionHost& host) { host.ReportNotRead(counts); });
  }
  void ReportStopped(int doneCount) override {
    Post([doneCount](TConversionHost& host) { host.ReportStopped(doneCount); });
  }

 private:
  // Queued to the TBackgroundRun: a call still waiting when it is destroyed
  // is dropped with it, never made on a host that may be gone.
  template <typename Call>
  void Post(Call call) {
    TConversionHost& host = run_.host_;
    QMetaObject::invokeMethod(&run_, [&host, call = std::move(call)] { call(host); }, Qt::QueuedConnection);
  }

  TBackgroundRun& run_;
  const TConversionSettings settings_;
};

TBackgroundRun::TBackgroundRun(TConversionHost& host, QObject* parent) : QObject(parent), host_(host) {}

TBackgroundRun::~TBackgroundRun() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void TBackgroundRun::Start(const TConversionSettings& settings, const TRunOptions& options) {
  if (running_) return;
  stop_ = false;
  running_ = true;
  try {
    thread_ = std::thread([this, settings, options] {
      TRelay relay(*this, settings);
      QString failure;
      try {
        RunConversion(relay, options);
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

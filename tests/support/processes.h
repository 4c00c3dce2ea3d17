#pragma once

// Process ids for tests of what a run leaves to other runs: one of a process
// that has ended and one of a process that is still going and is not the
// test itself.

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <stdexcept>

namespace quorvel::test {

#if defined(_WIN32)

// The test's own program, started suspended: it runs none of its code and
// counts as running until it is terminated.
class TOtherProcess {
 public:
  TOtherProcess() {
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(program, nullptr, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                        &process_))
      throw std::runtime_error("CreateProcessW failed");
  }
  ~TOtherProcess() { End(); }
  TOtherProcess(const TOtherProcess&) = delete;
  TOtherProcess& operator=(const TOtherProcess&) = delete;
  int Id() const { return static_cast<int>(process_.dwProcessId); }
  void End() {
    if (process_.hProcess == nullptr) return;
    TerminateProcess(process_.hProcess, 0);
    WaitForSingleObject(process_.hProcess, INFINITE);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
    process_.hProcess = nullptr;
  }

 private:
  PROCESS_INFORMATION process_{};
};

#else

class TOtherProcess {
 public:
  TOtherProcess() : id_(fork()) {
    if (id_ < 0) throw std::runtime_error("fork failed");
    if (id_ == 0) {
      pause();
      _exit(0);
    }
  }
  ~TOtherProcess() { End(); }
  TOtherProcess(const TOtherProcess&) = delete;
  TOtherProcess& operator=(const TOtherProcess&) = delete;
  int Id() const { return id_; }
  void End() {
    if (ended_) return;
    kill(id_, SIGKILL);
    waitpid(id_, nullptr, 0);
    ended_ = true;
  }

 private:
  pid_t id_;
  bool ended_ = false;
};

#endif

// The id of a process that has ended (and whose id is not yet given again,
// as ids are handed out in turn).
inline int EndedProcessId() {
  TOtherProcess process;
  process.End();
  return process.Id();
}

}  // namespace quorvel::test

// Runs a command and writes the peak memory of its process alone, in
// kilobytes, into a file. The command is forked from this small program, so
// its peak holds nothing of a large caller's: a process started straight
// from a test that has just made a 100 MB file would count that memory too,
// since its peak starts from its parent's when it is started.
//   peak_memory OUT-FILE PROGRAM [ARGS...]
// Exits with the program's exit status, or 128 + the signal that ended it.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: peak_memory OUT-FILE PROGRAM [ARGS...]\n");
    return 2;
  }
  const pid_t child = fork();
  if (child == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return 125;
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr || std::fprintf(out, "%ld\n", usage.ru_maxrss) < 0 || std::fclose(out) != 0) return 125;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

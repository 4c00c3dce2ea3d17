// Runs the built quorvel-batch on generated folders, as a script or a user
// at a terminal would.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/picture_files.h"
#include "support/temp_folder.h"

extern char** environ;

namespace quorvel {
namespace {

using quorvel::test::DecodedSize;
using quorvel::test::ReadFileBytes;
using quorvel::test::TDecodedSize;
using quorvel::test::TempFolder;
using quorvel::test::WriteBmp;
using quorvel::test::WriteJpeg;
using Args = std::vector<std::string>;

struct Outcome {
  int exitCode = -1;
  std::string out;  // stdout, or the terminal's screen when run on one
  std::string err;
};

class BatchTest : public ::testing::Test {
 protected:
  // Runs quorvel-batch with args; stdin is empty and not a terminal, stdout
  // and stderr are files.
  Outcome Run(const Args& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (streams / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (streams / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Outcome outcome;
    outcome.exitCode = Spawn(args, actions);
    posix_spawn_file_actions_destroy(&actions);
    outcome.out = ReadFileBytes(streams / "out");
    outcome.err = ReadFileBytes(streams / "err");
    return outcome;
  }

  // Runs quorvel-batch with stdin and stdout on a terminal, typing answer.
  Outcome RunOnTerminal(const Args& args, const std::string& answer) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);
    EXPECT_EQ(write(master, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, slave.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_addopen(&actions, 2, (streams / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addclose(&actions, master);
    Outcome outcome;
    outcome.exitCode = Spawn(args, actions);
    posix_spawn_file_actions_destroy(&actions);
    char buffer[4096];
    ssize_t got;
    while ((got = read(master, buffer, sizeof buffer)) > 0) outcome.out.append(buffer, got);
    close(master);
    outcome.err = ReadFileBytes(streams / "err");
    return outcome;
  }

  std::string Output(const std::string& name) const { return folder / ("downsampeled/" + name); }
  bool Exists(const std::string& path) const { return std::filesystem::exists(path); }

  TempFolder folder;
  TempFolder streams;

 private:
  int Spawn(const Args& args, const posix_spawn_file_actions_t& actions) {
    std::vector<char*> argv{const_cast<char*>(QUORVEL_BATCH_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, QUORVEL_BATCH_PATH, &actions, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(BatchTest, ConvertsTheTreeAndListsTheSkippedFile) {
  WriteJpeg(folder / "a.jpg", 200, 100);
  folder.MakeFolder("sub/deeper");
  WriteBmp(folder / "sub/b.BMP", 30, 20);
  WriteJpeg(folder / "sub/deeper/c.JPEG", 64, 48);
  folder.MakeFolder(".hidden");
  WriteJpeg(folder / ".hidden/d.jpg", 10, 10);
  folder.WriteFile("sub/broken.img", "not a picture");
  folder.WriteFile("notes.txt", "x");

  const Outcome first = Run({"-y", "-q", "85", "--percent=50", folder.Path()});
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(DecodedSize(Output("a.jpg")), (TDecodedSize{100, 50}));
  EXPECT_EQ(DecodedSize(Output("b.BMP")), (TDecodedSize{15, 10}));
  EXPECT_EQ(DecodedSize(Output("c.JPEG")), (TDecodedSize{32, 24}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "downsampeled"),
                          std::filesystem::directory_iterator()), 3);
  // Not a terminal: one plain line per file, then the summary.
  EXPECT_NE(first.out.find("[1/4] a.jpg\n"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("] broken.img\n"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("Converted 3 of 4 pictures into " + folder.Path() + "/downsampeled/"),
            std::string::npos) << first.out;
  EXPECT_NE(first.err.find("warning: 1 file could not be read and was skipped:\n  " +
                           (folder / "sub/broken.img") + ": JPEG-Fehler #53"),
            std::string::npos) << first.err;

  // A second run leaves the outputs of the first alone, and --quiet shows
  // no progress.
  const Outcome second = Run({"--yes", "--quiet", "-W", "40", folder.Path() + "/"});
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(DecodedSize(Output("a.jpg")), (TDecodedSize{40, 20}));
  EXPECT_EQ(DecodedSize(Output("b.BMP")), (TDecodedSize{40, 27}));
}

TEST_F(BatchTest, ErrorEndsTheRunWithItsFile) {
  WriteJpeg(folder / "a.jpg", 20, 20);
  folder.WriteFile("s/empty.jpg", "");
  WriteJpeg(folder / "s/t/after.jpg", 20, 20);
  for (const char* jobs : {"1", "3"}) {
    std::filesystem::remove_all(folder / "downsampeled");
    const Outcome outcome = Run({"-y", "--jobs", jobs, folder.Path()});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find("quorvel-batch: " + (folder / "s/empty.jpg") + ": JPEG-Fehler #42\n"),
              std::string::npos) << outcome.err;
    EXPECT_TRUE(Exists(Output("a.jpg")));
    EXPECT_FALSE(Exists(Output("after.jpg"))) << jobs << " jobs";
  }
}

TEST_F(BatchTest, JobsAndFastKeepTheSizes) {
  WriteJpeg(folder / "a.jpg", 800, 600);
  WriteBmp(folder / "s/b.bmp", 90, 60);
  std::string first;
  for (const Args& extra : {Args{"-j1"}, Args{"--jobs=3"}, Args{"--fast", "-j", "2"}}) {
    std::filesystem::remove_all(folder / "downsampeled");
    Args args{"-y", "-p", "20", "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(folder.Path());
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(DecodedSize(Output("a.jpg")), (TDecodedSize{160, 120}));
    EXPECT_EQ(DecodedSize(Output("b.bmp")), (TDecodedSize{18, 12}));
    const std::string bytes = ReadFileBytes(Output("a.jpg"));
    if (first.empty()) {
      first = bytes;
    } else if (extra[0] == "--fast") {
      EXPECT_NE(bytes, first);
    } else {
      EXPECT_EQ(bytes, first);
    }
  }
}

TEST_F(BatchTest, OutputFolderInTheWayFails) {
  WriteJpeg(folder / "a.jpg", 20, 20);
  folder.WriteFile("downsampeled", "");
  const Outcome outcome = Run({"-y", folder.Path()});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_NE(outcome.err.find("cannot create the output folder " + folder.Path() + "/downsampeled/"),
            std::string::npos) << outcome.err;
}

TEST_F(BatchTest, RefusesBadCommandLinesWithoutTouchingAnything) {
  WriteJpeg(folder / "a.jpg", 20, 20);
  const std::string f = folder.Path();
  const struct {
    Args args;
    const char* message;
  } cases[] = {
      {{"--quality", "101", "-y", f}, "--quality takes a whole number from 0 to 100, not \"101\""},
      {{"-p-1", "-y", f}, "--percent takes a whole number from 0 to 100, not \"-1\""},
      {{"-W", "12px", "-y", f}, "--width takes a whole number of at least 0, not \"12px\""},
      {{"--threshold", "-y", f}, "--threshold takes"},
      {{"-y", "--height"}, "--height needs a value"},
      {{"--jobs", "0", "-y", f}, "--jobs takes a whole number from 1 to 1024, not \"0\""},
      {{"--fast=yes", "-y", f}, "unknown option --fast=yes"},
      {{"-y"}, "no FOLDER given"},
      {{"-y", f, f}, "only one FOLDER"},
      {{"-y", folder / "missing"}, "is not a folder"},
      {{"-y", folder / "a.jpg"}, "is not a folder"},
      {{f}, "pass --yes"},  // no terminal to ask on
  };
  for (const auto& c : cases) {
    const Outcome outcome = Run(c.args);
    EXPECT_EQ(outcome.exitCode, 2) << c.message;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
  }
  EXPECT_FALSE(Exists(folder / "downsampeled"));

  const Outcome help = Run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("-y, --yes"), std::string::npos);
  EXPECT_NE(help.out.find("-j, --jobs N"), std::string::npos);
  EXPECT_NE(help.out.find("the output\n                       differs from the default"), std::string::npos)
      << help.out;
  const Outcome version = Run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("quorvel-batch ", 0), 0u);
}

TEST_F(BatchTest, AsksOnTheTerminalAndRedrawsOneProgressLine) {
  WriteJpeg(folder / "a.jpg", 20, 20);
  folder.MakeFolder("s");
  WriteJpeg(folder / "s/b.jpg", 20, 20);

  const Outcome no = RunOnTerminal({folder.Path()}, "n\n");
  EXPECT_EQ(no.exitCode, 0);
  EXPECT_NE(no.err.find("Do you want to convert 2 pictures? [y/n] "), std::string::npos) << no.err;
  EXPECT_FALSE(Exists(folder / "downsampeled"));

  const Outcome yes = RunOnTerminal({"-p", "50", folder.Path()}, "y\n");
  EXPECT_EQ(yes.exitCode, 0) << yes.err;
  EXPECT_NE(yes.out.find("\r[1/2] a.jpg\033[K"), std::string::npos) << yes.out;
  EXPECT_NE(yes.out.find("\r[2/2] b.jpg  "), std::string::npos) << yes.out;
  EXPECT_NE(yes.out.find(" s left\033[K"), std::string::npos) << yes.out;
  EXPECT_EQ(DecodedSize(Output("b.jpg")), (TDecodedSize{10, 10}));
}

}  // namespace
}  // namespace quorvel

#include "core/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file_io_internal.h"
#include "support/file_size_limit.h"
#include "support/required.h"
#include "support/temp_folder.h"

namespace quorvel {
namespace {

using test::TempFolder;

// A named pipe would hang a reader for ever, /dev/zero feed it for ever, and
// a socket cannot be opened at all: none is a picture, each is refused at
// once with the same reason.
TEST(ReadWholeFile, RefusesWhatIsNoRegularFile) {
  TempFolder folder;
  const std::string fifo = folder / "fifo.jpg";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string zero = folder / "zero.jpg";
  std::filesystem::create_symlink("/dev/zero", zero);
  const std::string socketPath = folder / "socket.jpg";
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listening, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  for (const std::string& path : {fifo, zero, socketPath}) {
    try {
      ReadWholeFile(path);
      ADD_FAILURE() << path << " was read";
    } catch (const EFOpenError& error) {
      EXPECT_EQ(std::string(error.what()), "Datei " + path + " kann nicht geöffnet werden. not a regular file");
    }
  }
  close(listening);
}

TEST(ReadWholeFile, FollowsLinksToRegularFiles) {
  TempFolder folder;
  const std::string real = folder.WriteFile("real.jpg", "bytes");
  std::filesystem::create_symlink(real, folder / "link.jpg");
  const std::vector<std::uint8_t> data = ReadWholeFile(folder / "link.jpg");
  EXPECT_EQ(std::string(data.begin(), data.end()), "bytes");
}

// Formats such as TIFF are read out of order: from any offset, back again,
// and past the end, where a read gives nothing rather than an error.
TEST(FileReader, SeeksAnywhere) {
  TempFolder folder;
  TFileReader file;
  file.Open(folder.WriteFile("pieces.tif", "0123456789"));
  char piece[4] = {};
  auto readAt = [&](std::uint64_t offset) {
    EXPECT_TRUE(file.Seek(offset));
    const long long got = file.Read(piece, sizeof piece);
    return std::string(piece, got > 0 ? static_cast<std::size_t>(got) : 0);
  };
  EXPECT_EQ(readAt(6), "6789");
  EXPECT_EQ(readAt(2), "2345");
  EXPECT_EQ(readAt(8), "89");
  EXPECT_EQ(readAt(100), "");
  EXPECT_TRUE(file.Rewind());
  EXPECT_EQ(file.Read(piece, sizeof piece), 4);
  EXPECT_EQ(std::string(piece, 4), "0123");
  EXPECT_EQ(file.Position(), 4u);
  // What a library's callback asks for: all of it, or what is left.
  char rest[16] = {};
  EXPECT_EQ(file.ReadFully(rest, sizeof rest), 6);
  EXPECT_EQ(std::string(rest, 6), "456789");
  EXPECT_EQ(file.Position(), 10u);
  EXPECT_TRUE(file.Seek(3));
  EXPECT_EQ(file.Position(), 3u);
}

// A sysfs file that every Linux network namespace has and whose read fails
// (the loopback device has no speed): a disk error without a failing disk.
constexpr const char* kFailingRead = "/sys/class/net/lo/speed";

TEST(ReadWholeFile, FailedReadCarriesTheSystemsReason) {
  if (access(kFailingRead, R_OK) != 0) QUORVEL_SKIP_UNLESS_REQUIRED(kFailingRead << " is missing");
  try {
    ReadWholeFile(kFailingRead);
    ADD_FAILURE() << kFailingRead << " was read";
  } catch (const EReadError& error) {
    EXPECT_EQ(std::string(error.what()), "Stream-Lesefehler (" + SystemErrorText(EINVAL) + ")");
  }
}

// Each way of writing a file: unnamed until complete, and the hidden file
// beside the destination that file systems without unnamed files get.
class ReplacingWrite : public testing::TestWithParam<bool> {
 protected:
  void Write(const std::string& name, const std::vector<std::uint8_t>& bytes,
             std::function<void()> beforePlacing = {}, const std::optional<TFileTime>& modified = {}) {
    internal::WriteFileReplacing(folder / name, bytes, modified, {GetParam(), std::move(beforePlacing)});
  }
  std::string CreateErrorText(const std::string& name, int errorNumber) const {
    return "Datei \"" + (folder / name) + "\" kann nicht erstellt werden. " + SystemErrorText(errorNumber);
  }

  TempFolder folder;
  const std::vector<std::uint8_t> bytes{1, 2, 3};
};

TEST_P(ReplacingWrite, ReplacesOrCreatesTheFileAndLeavesNothingElse) {
  folder.WriteFile("out.jpg", "old");
  Write("out.jpg", bytes);
  Write("new.jpg", bytes);
  EXPECT_EQ(test::ReadBytes(folder / "out.jpg"), bytes);
  EXPECT_EQ(test::ReadBytes(folder / "new.jpg"), bytes);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"new.jpg", "out.jpg"}));
}

// A full disk, played by a file-size limit: the write fails part-way.
TEST_P(ReplacingWrite, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  folder.WriteFile("out.jpg", "old");
  const std::string message =
      test::WriteErrorWithFileSizeLimit(1000, [&] { Write("out.jpg", std::vector<std::uint8_t>(5000, 7)); });
  EXPECT_EQ(message, "Stream-Schreibfehler (" + SystemErrorText(EFBIG) + ")");
  EXPECT_EQ(test::ReadFileBytes(folder / "out.jpg"), "old");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.jpg"});
}

struct timespec ModifiedOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mtim;
}

// The time given, to the nanosecond, also before 1970; a file replaced gets
// it as a new one does. It is there before the output takes its place: the
// hidden file has it already (an unnamed one has no name to look at).
TEST_P(ReplacingWrite, GivesTheFileTheModificationTimeAsked) {
  folder.WriteFile("old.jpg", "old");
  for (const TFileTime time : {TFileTime{1561392896, 123456789}, TFileTime{-86400, 5}}) {
    for (const char* name : {"new.jpg", "old.jpg"}) {
      SCOPED_TRACE(name);
      int hidden = 0;
      Write(name, bytes, [&] {
        for (const std::string& present : folder.Names()) {
          if (!present.starts_with(".")) continue;
          ++hidden;
          EXPECT_EQ(ModifiedOf(folder / present).tv_sec, time.seconds);
        }
      }, time);
      EXPECT_EQ(hidden, GetParam() ? 0 : 1);
      EXPECT_EQ(ModifiedOf(folder / name).tv_sec, time.seconds);
      EXPECT_EQ(ModifiedOf(folder / name).tv_nsec, time.nanoseconds);
    }
  }
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"new.jpg", "old.jpg"}));
}

// Something takes the destination between the checks and the rename: a
// folder with a file in it, which no rename can replace.
TEST_P(ReplacingWrite, FailedFinalRenameLeavesNoTemporary) {
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "replacing a file" : "a new file");
    std::filesystem::remove_all(folder / "out.jpg");
    if (existed) folder.WriteFile("out.jpg", "old");
    try {
      Write("out.jpg", bytes, [&] {
        std::filesystem::remove(folder / "out.jpg");
        folder.WriteFile("out.jpg/inside", "kept");
      });
      ADD_FAILURE() << "renamed over a folder";
    } catch (const EFCreateError& error) {
      EXPECT_EQ(std::string(error.what()), CreateErrorText("out.jpg", EISDIR));
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.jpg"});
    EXPECT_EQ(test::ReadFileBytes(folder / "out.jpg/inside"), "kept");
  }
}

// What the folder held when an interrupt arrived, seen by its handler.
struct TArrival {
  const TempFolder* folder = nullptr;
  bool arrived = false;
  std::vector<std::string> names;
  std::string bytes;  // of out.jpg
};
TArrival* arrival = nullptr;

void LookAtTheFolder(int) {
  // The interrupt is sent by this thread to itself and arrives between two
  // of its system calls, never inside the library: looking is safe here.
  arrival->arrived = true;
  arrival->names = arrival->folder->Names();
  std::error_code missing;
  if (std::filesystem::exists(*arrival->folder / "out.jpg", missing)) {
    arrival->bytes = test::ReadFileBytes(*arrival->folder / "out.jpg");
  }
}

// An interrupt that comes while the complete file is being named and put in
// place (Ctrl-C, SIGTERM, a closed terminal's SIGHUP) waits until the file is
// there, so that ending the program then leaves the old file or the new one
// under the destination's name and no hidden file beside it: sent just
// before the naming, it arrives with the new file in place and alone.
TEST_P(ReplacingWrite, InterruptsWaitUntilTheFileIsInPlace) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (const bool existed : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + (existed ? ", replacing a file" : ", a new file"));
      std::filesystem::remove(folder / "out.jpg");
      if (existed) folder.WriteFile("out.jpg", "old");
      TArrival seen;
      seen.folder = &folder;
      arrival = &seen;
      struct sigaction look {}, before {};
      look.sa_handler = LookAtTheFolder;
      sigemptyset(&look.sa_mask);
      ASSERT_EQ(sigaction(signal, &look, &before), 0);
      Write("out.jpg", bytes, [signal] { raise(signal); });
      sigaction(signal, &before, nullptr);
      arrival = nullptr;
      EXPECT_TRUE(seen.arrived) << "the interrupt was lost";
      EXPECT_EQ(seen.names, std::vector<std::string>{"out.jpg"});
      EXPECT_EQ(seen.bytes, std::string(bytes.begin(), bytes.end()));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, ReplacingWrite, testing::Bool(),
                         [](const auto& info) { return info.param ? "Unnamed" : "Hidden"; });

// The names that appear in folder while write runs, in order.
std::vector<std::string> NamesAppearing(const std::string& folder, const std::function<void()>& write) {
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(watch, 0);
  EXPECT_GE(inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0);
  write();
  std::vector<std::string> names;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t got; (got = read(watch, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      names.emplace_back(event->len > 0 ? event->name : "");
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  close(watch);
  return names;
}

// Where the file system has unnamed files, a new output is named once, as
// itself: no instant exists in which a kill would leave it under another
// name. Replacing an output still passes through a hidden name, which the
// next run clears (below).
TEST(ReplacingWrite, NewFileAppearsOnlyUnderItsOwnName) {
  TempFolder folder;
  const int unnamed = open(folder.Path().c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (unnamed < 0) QUORVEL_SKIP_UNLESS_REQUIRED("the temporary folder's file system has no O_TMPFILE");
  close(unnamed);
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  EXPECT_EQ(NamesAppearing(folder.Path(), [&] { WriteFileReplacing(folder / "new.jpg", bytes); }),
            std::vector<std::string>{"new.jpg"});
  const std::vector<std::string> replacing =
      NamesAppearing(folder.Path(), [&] { WriteFileReplacing(folder / "new.jpg", bytes); });
  ASSERT_EQ(replacing.size(), 2u);
  EXPECT_EQ(replacing[0].rfind(".new.jpg.", 0), 0u) << replacing[0];
  EXPECT_EQ(replacing[1], "new.jpg");
}

// A process that has ended, by its id.
int EndedProcessId() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

TEST(RemoveLeftoverTemporaryFiles, RemovesOnlyThoseOfEndedProcesses) {
  TempFolder folder;
  const std::string ended = std::to_string(EndedProcessId());
  const std::string running = std::to_string(getppid());
  const std::string own = std::to_string(getpid());
  const std::vector<std::string> leftovers{".a.jpg." + ended + "-0.tmp", ".IMG 1.JPG." + ended + "-17.tmp",
                                           "..hidden.bmp." + ended + "-3.tmp"};
  const std::vector<std::string> kept{
      ".a.jpg." + running + "-0.tmp",  // a run going on beside this one
      ".a.jpg." + own + "-0.tmp",
      "a.jpg." + ended + "-0.tmp",     // not hidden
      ".a.jpg.tmp",
      "." + ended + "-0.tmp",          // no name before it
      ".a.jpg." + ended + "-.tmp",
      ".a.jpg.-" + ended + "-0.tmp",
      ".a.jpg." + ended + "x-0.tmp",
      ".a.jpg." + ended + "-0.tmp.jpg",
      "a.jpg",
  };
  for (const auto& name : leftovers) folder.WriteFile(name, "x");
  for (const auto& name : kept) folder.WriteFile(name, "x");
  folder.MakeFolder(".sub." + ended + "-1.tmp");
  RemoveLeftoverTemporaryFiles(folder.Path());
  std::vector<std::string> want = kept;
  want.push_back(".sub." + ended + "-1.tmp");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(folder.Names(), want);
}

}  // namespace
}  // namespace quorvel

// Runs the built quorvel-batch on generated folders, as a script or a user
// at a terminal would.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "core/bitmap.h"
#include "imageio/jpeg_reader.h"
#include "imageio/jpeg_writer.h"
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

  // As Run, and gives the process's resource use (its peak memory).
  Outcome RunMeasured(const Args& args, rusage& usage) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (streams / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (streams / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t pid = SpawnOnly(args, actions);
    posix_spawn_file_actions_destroy(&actions);
    Outcome outcome;
    int status = 0;
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
    outcome.out = ReadFileBytes(streams / "out");
    outcome.err = ReadFileBytes(streams / "err");
    return outcome;
  }

  // Starts quorvel-batch with all streams on /dev/null and returns at once.
  pid_t Start(const Args& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    const pid_t pid = SpawnOnly(args, actions);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  std::string Output(const std::string& name) const { return folder / ("downsampeled/" + name); }
  bool Exists(const std::string& path) const { return std::filesystem::exists(path); }

  TempFolder folder;
  TempFolder streams;

 private:
  pid_t SpawnOnly(const Args& args, const posix_spawn_file_actions_t& actions) {
    std::vector<char*> argv{const_cast<char*>(QUORVEL_BATCH_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, QUORVEL_BATCH_PATH, &actions, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
  }
  int Spawn(const Args& args, const posix_spawn_file_actions_t& actions) {
    const pid_t pid = SpawnOnly(args, actions);
    if (pid < 0) return -1;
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
  EXPECT_NE(help.out.find("the output differs from the"), std::string::npos) << help.out;
  const Outcome version = Run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("quorvel-batch ", 0), 0u);
}

// A folder of good pictures, an empty JPEG file (fails at decoding) and a
// picture whose output is read-only (fails at writing).
void MakeFolderWithTwoFailures(const TempFolder& folder) {
  WriteJpeg(folder / "a.jpg", 40, 30);
  folder.WriteFile("s/empty.jpg", "");
  WriteJpeg(folder / "s/locked.jpg", 30, 30);
  WriteBmp(folder / "s/t/d.bmp", 24, 12);
  WriteJpeg(folder / "z.jpg", 50, 50);
  folder.WriteFile("downsampeled/locked.jpg", "kept");
  std::filesystem::permissions(folder / "downsampeled/locked.jpg", std::filesystem::perms::owner_read);
}

TEST_F(BatchTest, KeepGoingConvertsTheRestAndListsEveryFailure) {
  MakeFolderWithTwoFailures(folder);
  std::string firstBytes;
  for (const char* jobs : {"1", "2"}) {
    std::filesystem::remove(Output("a.jpg"));
    std::filesystem::remove(Output("z.jpg"));
    const Outcome outcome = Run({"-y", "-k", "-p", "50", "-j", jobs, folder.Path()});
    EXPECT_EQ(outcome.exitCode, 1) << jobs << " jobs";
    const std::string empty = (folder / "s/empty.jpg") + ": JPEG-Fehler #42";
    const std::string locked = (folder / "s/locked.jpg") + ": Datei \"" + Output("locked.jpg") +
                               "\" kann nicht erstellt werden. Permission denied";
    // Each failure when it happens, then all of them at the end.
    EXPECT_NE(outcome.err.find("quorvel-batch: " + empty + "\n"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("quorvel-batch: 2 files failed:\n  " + empty + "\n  " + locked + "\n"),
              std::string::npos) << outcome.err;
    EXPECT_NE(outcome.out.find("Converted 3 of 5 pictures into " + Output("") + " in "), std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("; 2 files failed."), std::string::npos) << outcome.out;
    EXPECT_EQ(ReadFileBytes(Output("locked.jpg")), "kept");
    EXPECT_EQ(DecodedSize(Output("d.bmp")), (TDecodedSize{12, 6}));
    const std::string bytes = ReadFileBytes(Output("z.jpg"));
    EXPECT_EQ(DecodedSize(Output("z.jpg")), (TDecodedSize{25, 25}));
    if (firstBytes.empty()) firstBytes = bytes;
    EXPECT_EQ(bytes, firstBytes) << jobs << " jobs";
  }
  // Without -k the first failure still ends the run: a folder's files come
  // before its sub-folders', so s/t/d.bmp comes after the failures in s/.
  std::filesystem::remove(Output("d.bmp"));
  EXPECT_EQ(Run({"-y", folder.Path()}).exitCode, 1);
  EXPECT_FALSE(Exists(Output("d.bmp")));
}

TEST_F(BatchTest, SameNamesAreCountedAndKeepTreeKeepsThemAll) {
  WriteJpeg(folder / "DCIM/100APPLE/IMG_0001.JPG", 40, 30);
  WriteJpeg(folder / "DCIM/100APPLE/IMG_0002.JPG", 40, 30);
  WriteJpeg(folder / "DCIM/101APPLE/IMG_0001.JPG", 30, 40);
  const Outcome flat = Run({"-y", folder.Path()});
  EXPECT_EQ(flat.exitCode, 0) << flat.err;
  EXPECT_NE(flat.out.find("Converted 3 of 3 pictures into " + Output("") + " in "), std::string::npos);
  EXPECT_NE(flat.out.find("; 1 output was replaced by a later picture of the same name, so 2 files remain."),
            std::string::npos) << flat.out;
  EXPECT_NE(flat.err.find("warning: 1 output was replaced by a later picture of the same name "
                          "(--keep-tree keeps them all):\n  " +
                          (folder / "DCIM/100APPLE/IMG_0001.JPG") + " by " +
                          (folder / "DCIM/101APPLE/IMG_0001.JPG") + "\n"),
            std::string::npos) << flat.err;

  std::filesystem::remove_all(folder / "downsampeled");
  for (int run = 0; run < 2; ++run) {  // the second finds only the sources, and nests nothing
    const Outcome tree = Run({"-y", "--keep-tree", folder.Path()});
    EXPECT_EQ(tree.exitCode, 0) << tree.err;
    EXPECT_NE(tree.out.find("Converted 3 of 3 pictures"), std::string::npos) << tree.out;
    EXPECT_EQ(tree.err, "");
    EXPECT_EQ(DecodedSize(Output("DCIM/100APPLE/IMG_0001.JPG")), (TDecodedSize{40, 30}));
    EXPECT_EQ(DecodedSize(Output("DCIM/101APPLE/IMG_0001.JPG")), (TDecodedSize{30, 40}));
    EXPECT_FALSE(Exists(Output("downsampeled")));
    EXPECT_FALSE(Exists(Output("IMG_0001.JPG")));
  }
}

TEST_F(BatchTest, DryRunListsSizesAndWritesNothing) {
  WriteJpeg(folder / "a.jpg", 400, 300);
  WriteBmp(folder / "sub/b.bmp", 90, 60);
  WriteJpeg(folder / "sub/small.jpg", 50, 40);
  WriteJpeg(folder / "other/a.jpg", 40, 30);
  folder.WriteFile("sub/broken.jpg", "not a picture");
  const Outcome outcome = Run({"-n", "-W", "200", "-t", "80", folder.Path()});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  // In the walk's order, which is the file system's.
  for (const char* line : {"a.jpg: 400x300 -> 200x150\n", "sub/b.bmp: 90x60 (kept)\n",
                           "sub/small.jpg: 50x40 (kept)\n", "other/a.jpg: 40x30 (kept)\n"}) {
    EXPECT_NE(outcome.out.find(line), std::string::npos) << outcome.out;
  }
  EXPECT_NE(outcome.out.find("\n4 pictures would be converted into " + Output("") +
                             ", 1 of them onto the output of another of the same name; nothing was written.\n"),
            std::string::npos) << outcome.out;
  EXPECT_NE(outcome.err.find("warning: 1 file could not be read:\n  sub/broken.jpg: JPEG-Fehler #53\n"),
            std::string::npos) << outcome.err;
  EXPECT_FALSE(Exists(folder / "downsampeled"));
}

// A card from a phone and a download folder, every format mixed: pictures
// of each format read are converted; a new format's output is named .jpg,
// or keeps its whole name beside a JPEG of the same name; transparency
// becomes the background; a damaged file fails with its name and its
// fault, and the rest go on; files of formats not read are counted in one
// line at the end; no source changes.
TEST_F(BatchTest, MixedFormatsDamageAndANameClash) {
  const std::string data = QUORVEL_TEST_DATA_DIR;
  WriteJpeg(folder / "DCIM/IMG_0001.JPG", 80, 60);
  test::CopyFile(data + "/png/rgb8.png", folder / "DCIM/IMG_0001.png");
  test::CopyFile(data + "/png/half-transparent.png", folder / "Downloads/logo.PNG");
  test::CopyFile(data + "/png/interlaced-rgb8.png", folder / "Downloads/chart.png");
  test::CopyFile(data + "/png/cut-short.png", folder / "Downloads/broken.png");
  WriteBmp(folder / "scan.bmp", 30, 20);
  folder.WriteFile("Downloads/anim.gif", "GIF89a");
  folder.WriteFile("DCIM/DSC_0001.NEF", "MM");
  folder.WriteFile("DCIM/DSC_0002.nef", "MM");
  const auto sources = [&] {
    std::map<std::string, std::string> bytes;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path())) {
      if (entry.is_regular_file() && entry.path().string().find("downsampeled") == std::string::npos) {
        bytes[entry.path().string()] = ReadFileBytes(entry.path().string());
      }
    }
    return bytes;
  };
  const auto before = sources();

  const Outcome dry = Run({"-n", "-p", "50", folder.Path()});
  EXPECT_EQ(dry.exitCode, 0) << dry.err;
  for (const char* line : {"DCIM/IMG_0001.png: 13x7 -> 6x4 as IMG_0001.png.jpg\n", "DCIM/IMG_0001.JPG: 80x60 -> 40x30\n",
                           "Downloads/logo.PNG: 64x48 -> 32x24 as logo.jpg\n",
                           "Downloads/chart.png: 37x23 -> 18x12 as chart.jpg\n",
                           "Downloads/broken.png: 13x7 -> 6x4 as broken.jpg\n"}) {
    EXPECT_NE(dry.out.find(line), std::string::npos) << line << " in\n" << dry.out;
  }
  const std::string notRead = "quorvel-batch: 3 files of formats this program does not read were left as they are: 1 .gif, 2 .";
  EXPECT_NE(dry.err.find(notRead), std::string::npos) << dry.err;

  const Outcome run = Run({"-y", "-k", "-p", "50", folder.Path()});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(DecodedSize(Output("IMG_0001.JPG")), (TDecodedSize{40, 30}));
  EXPECT_EQ(DecodedSize(Output("IMG_0001.png.jpg")), (TDecodedSize{6, 4}));
  EXPECT_EQ(DecodedSize(Output("logo.jpg")), (TDecodedSize{32, 24}));
  EXPECT_EQ(DecodedSize(Output("chart.jpg")), (TDecodedSize{18, 12}));
  EXPECT_EQ(DecodedSize(Output("scan.bmp")), (TDecodedSize{15, 10}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "downsampeled"),
                          std::filesystem::directory_iterator()), 5);
  EXPECT_NE(run.err.find("1 file failed:\n  " + (folder / "Downloads/broken.png") + ": PNG file \"" +
                         (folder / "Downloads/broken.png") + "\": the file ends before its picture does"),
            std::string::npos) << run.err;
  EXPECT_NE(run.err.find(notRead), std::string::npos) << run.err;
  EXPECT_EQ(run.err.substr(run.err.rfind('\n', run.err.size() - 2) + 1).rfind(notRead, 0), 0u)
      << "the count is the last line:\n" << run.err;

  // The logo's transparent half on white, then on black; its red half red.
  const auto corners = [&] {
    TJPEGReader reader;
    reader.ReadJpegFile(Output("logo.jpg"));
    Bitmap logo;
    reader.DecodeToBitmap(logo);
    const std::uint8_t* row = logo.ScanLine(12);
    return std::pair(std::vector<int>(row + 3, row + 6), std::vector<int>(row + 3 * 30, row + 3 * 31));
  };
  EXPECT_THAT(corners().first, testing::Each(testing::Ge(245)));
  EXPECT_EQ(Run({"-y", "-k", "-p", "50", "--background", "black", "--formats", "png", folder.Path()}).exitCode, 1);
  EXPECT_THAT(corners().first, testing::Each(testing::Le(10)));
  EXPECT_THAT(corners().second, testing::ElementsAre(testing::Le(10), testing::Le(10), testing::Ge(245)));
  EXPECT_EQ(sources(), before);
}

TEST_F(BatchTest, OnlyRegularFilesAreRead) {
  WriteJpeg(folder / "a.jpg", 20, 20);
  ASSERT_EQ(mkfifo((folder / "fifo.jpg").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", folder / "zero.jpg");
  const Outcome outcome = Run({"-y", folder.Path()});  // a FIFO read would hang here
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_NE(outcome.err.find((folder / "fifo.jpg") + ": Datei " + (folder / "fifo.jpg") +
                             " kann nicht geöffnet werden. not a regular file"),
            std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find((folder / "zero.jpg") + ": Datei " + (folder / "zero.jpg") +
                             " kann nicht geöffnet werden. not a regular file"),
            std::string::npos) << outcome.err;
  EXPECT_TRUE(Exists(Output("a.jpg")));
}

// However a run is ended, what it leaves in the output folder is whole
// pictures: no temporary file, no picture cut short.
TEST_F(BatchTest, InterruptedRunsLeaveNoTemporaryFileAndNoCutShortPicture) {
  for (int i = 0; i < 24; ++i) WriteJpeg(folder / ("p" + std::to_string(i) + ".jpg"), 640, 480);
  int round = 0;
  for (int signal : {SIGINT, SIGTERM, SIGKILL}) {
    for (int delayMs : {15, 40, 80, 150}) {
      std::filesystem::remove_all(folder / "downsampeled");
      const pid_t pid = Start({"-y", "--quiet", "-q", "95", "-p", "90", folder.Path()});
      ASSERT_GT(pid, 0);
      usleep(static_cast<useconds_t>(delayMs * 1000));
      kill(pid, signal);
      int status = 0;
      waitpid(pid, &status, 0);
      ++round;
      if (!Exists(folder / "downsampeled")) continue;
      for (const auto& entry : std::filesystem::directory_iterator(folder / "downsampeled")) {
        const std::string name = entry.path().filename().string();
        EXPECT_NE(name[0], '.') << "temporary file left by signal " << signal << " after " << delayMs << " ms";
        const std::string bytes = ReadFileBytes(entry.path().string());
        ASSERT_GE(bytes.size(), 4u) << name;
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9") << name << " is cut short";
      }
    }
  }
  EXPECT_EQ(round, 12);
}

#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_SANITIZED 1
#endif
#endif

// A picture above the raster limit (2^28 pixels) converts to a target within
// it: its rows stream from the decoder through the resize to the encoder,
// and no raster of its size is ever held. The picture is made the same
// way, row by row.
TEST_F(BatchTest, PictureAboveTheRasterLimitConvertsInLittleMemory) {
#if defined(QUORVEL_SANITIZED)
  GTEST_SKIP() << "300 megapixels take minutes under the sanitizers, and their memory is not the program's";
#else
  constexpr std::int32_t kWidth = 30000, kHeight = 10000;  // 300 MP
  static_assert(std::int64_t{kWidth} * kHeight > Bitmap::kMaxPixels);
  {
    TJPEGWriter writer;
    writer.SetJpegQuality(50);
    writer.StartRows(kWidth, kHeight);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(kWidth) * 3);
    for (std::int32_t y = 0; y < kHeight; ++y) {
      for (std::int32_t x = 0; x < kWidth; ++x) {
        row[3 * x] = static_cast<std::uint8_t>(x / 120);
        row[3 * x + 1] = static_cast<std::uint8_t>(y / 40);
        row[3 * x + 2] = static_cast<std::uint8_t>((x + y) / 160);
      }
      const std::uint8_t* rows[] = {row.data()};
      writer.WriteRows(rows);
    }
    writer.WriteJpegFile(folder / "panorama.jpg");
  }
  rusage usage{};
  const Outcome outcome = RunMeasured({"-y", "--quiet", "-p", "25", folder.Path()}, usage);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(DecodedSize(Output("panorama.jpg")), (TDecodedSize{7500, 2500}));
  EXPECT_LT(usage.ru_maxrss, 300 * 1024) << "peak memory in KB";  // kilobytes on Linux
#endif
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

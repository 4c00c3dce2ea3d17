// Runs the built quorvel-batch on generated folders, as a script or a user
// at a terminal would.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "core/bitmap.h"
#include "imageio/jpeg_reader.h"
#include "imageio/jpeg_writer.h"
#include "core/errors.h"
#include "imageio/jpeg_fixtures.h"
#include "support/picture_files.h"
#include "support/required.h"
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

const std::string kTestData = QUORVEL_TEST_DATA_DIR;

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
    outcome.exitCode = Spawn(QUORVEL_BATCH_PATH, args, actions);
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
    outcome.exitCode = Spawn(QUORVEL_BATCH_PATH, args, actions);
    posix_spawn_file_actions_destroy(&actions);
    char buffer[4096];
    ssize_t got;
    while ((got = read(master, buffer, sizeof buffer)) > 0) outcome.out.append(buffer, got);
    close(master);
    outcome.err = ReadFileBytes(streams / "err");
    return outcome;
  }

  // As Run, and gives the process's peak memory alone, in kilobytes.
  Outcome RunMeasured(const Args& args, long& peakKilobytes) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (streams / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (streams / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Args measured{streams / "peak", QUORVEL_BATCH_PATH};
    measured.insert(measured.end(), args.begin(), args.end());
    Outcome outcome;
    outcome.exitCode = Spawn(PEAK_MEMORY_PATH, measured, actions);
    posix_spawn_file_actions_destroy(&actions);
    outcome.out = ReadFileBytes(streams / "out");
    outcome.err = ReadFileBytes(streams / "err");
    peakKilobytes = std::atol(ReadFileBytes(streams / "peak").c_str());
    return outcome;
  }

  // Starts quorvel-batch with all streams on /dev/null and returns at once.
  pid_t Start(const Args& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    const pid_t pid = SpawnOnly(QUORVEL_BATCH_PATH, args, actions);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  std::string Output(const std::string& name) const { return folder / ("downsampeled/" + name); }
  bool Exists(const std::string& path) const { return std::filesystem::exists(path); }
  // The names in the output folder, sorted; hidden ones too.
  std::vector<std::string> OutputNames() const {
    std::vector<std::string> names;
    std::error_code missing;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "downsampeled", missing)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempFolder folder;
  TempFolder streams;

 private:
  // The interrupts a user sends end the program as they would from a
  // terminal, whatever this process ignores or blocks. A cross-built program
  // starts through the emulator that runs this test (the system may have no
  // binfmt entry for it).
  static pid_t SpawnOnly(const char* program, const Args& args, const posix_spawn_file_actions_t& actions) {
    Args command;
    std::istringstream emulator(QUORVEL_BATCH_EMULATOR);
    for (std::string word; emulator >> word;) command.push_back(word);
    command.push_back(program);
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t interrupts, none;
    sigemptyset(&interrupts);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&interrupts, signal);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &interrupts);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return failed != 0 ? -1 : pid;
  }
  static int Spawn(const char* program, const Args& args, const posix_spawn_file_actions_t& actions) {
    const pid_t pid = SpawnOnly(program, args, actions);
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
  std::string firstBytes;
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string(jobs) + " jobs");
    std::filesystem::remove_all(folder / "downsampeled");
    MakeFolderWithTwoFailures(folder);
    const Outcome outcome = Run({"-y", "-k", "-p", "50", "-j", jobs, folder.Path()});
    EXPECT_EQ(outcome.exitCode, 1);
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
    // What the summary counts, in the folder: the three others converted,
    // the locked output untouched, nothing of the empty file.
    EXPECT_EQ(OutputNames(), (std::vector<std::string>{"a.jpg", "d.bmp", "locked.jpg", "z.jpg"}));
    EXPECT_EQ(ReadFileBytes(Output("locked.jpg")), "kept");
    EXPECT_EQ(DecodedSize(Output("a.jpg")), (TDecodedSize{20, 15}));
    EXPECT_EQ(DecodedSize(Output("d.bmp")), (TDecodedSize{12, 6}));
    EXPECT_EQ(DecodedSize(Output("z.jpg")), (TDecodedSize{25, 25}));
    const std::string bytes = ReadFileBytes(Output("z.jpg"));
    if (firstBytes.empty()) firstBytes = bytes;
    EXPECT_EQ(bytes, firstBytes);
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
  const std::string& data = kTestData;
  WriteJpeg(folder / "DCIM/IMG_0001.JPG", 80, 60);
  test::CopyFile(data + "/png/rgb8.png", folder / "DCIM/IMG_0001.png");
  test::CopyFile(data + "/png/half-transparent.png", folder / "Downloads/logo.PNG");
  test::CopyFile(data + "/png/interlaced-rgb8.png", folder / "Downloads/chart.png");
  test::CopyFile(data + "/png/cut-short.png", folder / "Downloads/broken.png");
  WriteBmp(folder / "scan.bmp", 30, 20);
#if QUORVEL_FORMAT_LIBRARIES
  // A phone's photo stored turned, upright by its HEIF transformations.
  test::CopyFile(data + "/heif/rotated.heic", folder / "Phone/IMG_0002.HEIC");
  test::CopyFile(data + "/heif/avif.avif", folder / "Downloads/photo.avif");
  test::CopyFile(data + "/webp/lossy.webp", folder / "Downloads/banner.webp");
  test::CopyFile(data + "/tiff/palette8.tif", folder / "Scans/page.tif");
  const std::vector<std::string> others = {"Phone/IMG_0002.HEIC: 48x64 -> 24x32 as IMG_0002.jpg\n",
                                           "Downloads/photo.avif: 37x23 -> 18x12 as photo.jpg\n",
                                           "Downloads/banner.webp: 37x23 -> 18x12 as banner.jpg\n",
                                           "Scans/page.tif: 37x23 -> 18x12 as page.jpg\n"};
#else
  const std::vector<std::string> others;
#endif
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
  for (const std::string& line : others) EXPECT_NE(dry.out.find(line), std::string::npos) << line << " in\n" << dry.out;
  const std::string notRead = "quorvel-batch: 3 files of formats this program does not read were left as they are: 1 .gif, 2 .";
  EXPECT_NE(dry.err.find(notRead), std::string::npos) << dry.err;

  const Outcome run = Run({"-y", "-k", "-p", "50", folder.Path()});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(DecodedSize(Output("IMG_0001.JPG")), (TDecodedSize{40, 30}));
  EXPECT_EQ(DecodedSize(Output("IMG_0001.png.jpg")), (TDecodedSize{6, 4}));
  EXPECT_EQ(DecodedSize(Output("logo.jpg")), (TDecodedSize{32, 24}));
  EXPECT_EQ(DecodedSize(Output("chart.jpg")), (TDecodedSize{18, 12}));
  EXPECT_EQ(DecodedSize(Output("scan.bmp")), (TDecodedSize{15, 10}));
#if QUORVEL_FORMAT_LIBRARIES
  EXPECT_EQ(DecodedSize(Output("IMG_0002.jpg")), (TDecodedSize{24, 32}));
  for (const char* name : {"photo.jpg", "banner.jpg", "page.jpg"}) {
    EXPECT_EQ(DecodedSize(Output(name)), (TDecodedSize{18, 12})) << name;
  }
#endif
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "downsampeled"),
                          std::filesystem::directory_iterator()),
            5 + static_cast<std::ptrdiff_t>(others.size()));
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

// A phone's photograph stored on its side (Exif orientation 6: 32 x 48
// stored, 48 x 32 upright), an empty JPEG file and two pictures of one name.
void MakePhoneFolder(const TempFolder& folder) {
  folder.MakeFolder("s");
  std::filesystem::copy_file(kTestData + "/orientation/tag6.jpg", folder / "turned.jpg");
  folder.WriteFile("s/empty.jpg", "");
  WriteJpeg(folder / "a.jpg", 40, 20);
  WriteJpeg(folder / "s/a.jpg", 20, 40);
}

TEST_F(BatchTest, DryRunShowsUprightSizesFailuresAndSharedNames) {
  MakePhoneFolder(folder);
  const std::string into = "would be converted into " + Output("");
  const struct {
    Args options;
    std::vector<std::string> lines;
  } cases[] = {
      {{},
       {"turned.jpg: 48x32 -> 24x16\n", "s/empty.jpg: would fail: JPEG-Fehler #42\n", "a.jpg: 40x20 -> 20x10\n",
        "s/a.jpg: 20x40 -> 10x20\n",
        "\n3 pictures " + into + ", 1 of them onto the output of another of the same name; nothing was written.\n"}},
      {{"--no-rotate"}, {"turned.jpg: 32x48 -> 16x24\n"}},
      {{"--keep-tree"}, {"\n3 pictures " + into + "; nothing was written.\n"}},
  };
  for (const auto& c : cases) {
    Args args{"-n", "-p", "50"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(folder.Path());
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    for (const std::string& line : c.lines) EXPECT_NE(outcome.out.find(line), std::string::npos) << line << outcome.out;
  }
  EXPECT_FALSE(Exists(folder / "downsampeled"));
}

// Turned upright by default, as stored with --no-rotate: the stored bytes'
// output is the one of before the turning existed, the upright one that of
// the same picture stored upright.
TEST_F(BatchTest, NoRotateKeepsTheStoredOrientation) {
  std::filesystem::copy_file(kTestData + "/orientation/tag6.jpg", folder / "turned.jpg");
  std::filesystem::copy_file(kTestData + "/orientation/tag1.jpg", folder / "upright.jpg");
  // Without metadata, whose byte order follows each source's: the same bytes.
  ASSERT_EQ(Run({"-y", "-p", "50", "--metadata", "none", folder.Path()}).exitCode, 0);
  EXPECT_EQ(DecodedSize(Output("turned.jpg")), (TDecodedSize{24, 16}));
  EXPECT_EQ(ReadFileBytes(Output("turned.jpg")), ReadFileBytes(Output("upright.jpg")));
  const Outcome stored = Run({"-y", "-p", "50", "--no-rotate", folder.Path()});
  EXPECT_EQ(stored.exitCode, 0) << stored.err;
  EXPECT_EQ(DecodedSize(Output("turned.jpg")), (TDecodedSize{16, 24}));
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

// A file whose read fails (a disk error, played by a sysfs file whose read
// the system refuses) is skipped with the system's reason, both when it is
// streamed (JPEG) and when it is read whole (bitmap).
TEST_F(BatchTest, ReadErrorsNameTheSystemsReason) {
  const char* failing = "/sys/class/net/lo/speed";
  if (access(failing, R_OK) != 0) QUORVEL_SKIP_UNLESS_REQUIRED(failing << " is missing");
  std::filesystem::create_symlink(failing, folder / "speed.jpg");
  std::filesystem::create_symlink(failing, folder / "speed.bmp");
  WriteJpeg(folder / "a.jpg", 20, 20);
  const Outcome outcome = Run({"-y", folder.Path()});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  for (const char* name : {"speed.jpg", "speed.bmp"}) {
    EXPECT_NE(outcome.err.find("\n  " + (folder / name) + ": Stream-Lesefehler (" + SystemErrorText(EINVAL) + ")\n"),
              std::string::npos) << outcome.err;
  }
  EXPECT_EQ(OutputNames(), std::vector<std::string>{"a.jpg"});
}

// However a run is ended, what it leaves in the output folder is whole
// pictures: no temporary file, no picture cut short. Each round signals the
// run once a number of outputs are there, so that it lands mid-run, between
// and inside the writes of the outputs.
TEST_F(BatchTest, InterruptedRunsLeaveNoTemporaryFileAndNoCutShortPicture) {
  constexpr int kSources = 24;
  for (int i = 0; i < kSources; ++i) WriteJpeg(folder / ("p" + std::to_string(i) + ".jpg"), 640, 480);
  const auto visibleOutputs = [this] {
    const std::vector<std::string> names = OutputNames();
    return std::count_if(names.begin(), names.end(), [](const std::string& name) { return name[0] != '.'; });
  };
  int round = 0;
  int endedMidRun = 0;
  for (int signal : {SIGINT, SIGTERM, SIGKILL}) {
    for (int outputsBefore : {0, 2, 6, 12}) {
      SCOPED_TRACE("signal " + std::to_string(signal) + " after " + std::to_string(outputsBefore) + " outputs");
      std::filesystem::remove_all(folder / "downsampeled");
      const pid_t pid = Start({"-y", "--quiet", "-q", "95", "-p", "90", folder.Path()});
      ASSERT_GT(pid, 0);
      int status = 0;
      pid_t ended = 0;
      while ((ended = waitpid(pid, &status, WNOHANG)) == 0 &&
             !(Exists(folder / "downsampeled") && visibleOutputs() >= outputsBefore)) {
        usleep(200);
      }
      if (ended == 0) {
        usleep(static_cast<useconds_t>(round % 4 * 1000));  // into different steps of the next output
        kill(pid, signal);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
      }
      ++round;
      const std::vector<std::string> names = OutputNames();
      if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), signal);
        if (names.size() < static_cast<std::size_t>(kSources)) ++endedMidRun;
      } else {
        // The run was over before the signal came: it is whole.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_EQ(names.size(), static_cast<std::size_t>(kSources));
      }
      for (const std::string& name : names) {
        EXPECT_NE(name[0], '.') << "temporary file left behind";
        const std::string bytes = ReadFileBytes(Output(name));
        ASSERT_GE(bytes.size(), 4u) << name;
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9") << name << " is cut short";
      }
    }
  }
  EXPECT_GE(endedMidRun, 9) << "of " << round << " rounds, so few ended by their signal mid-run";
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
// and no raster of its size is ever held, nor one of the target's. The
// picture is made the same way, row by row, from a formula of its position.
TEST_F(BatchTest, PictureAboveTheRasterLimitConvertsInLittleMemory) {
#if defined(QUORVEL_SANITIZED)
  GTEST_SKIP() << "300 megapixels take minutes under the sanitizers, and their memory is not the program's";
#else
  constexpr std::int32_t kWidth = 30000, kHeight = 10000;  // 300 MP
  static_assert(std::int64_t{kWidth} * kHeight > Bitmap::kMaxPixels);
  // Blue, green, red of the source pixel at (x, y): triangle waves that
  // climb and fall one level every 4 source pixels (one target pixel), so
  // that a target pixel in the wrong place is several levels off, while the
  // resize and two JPEG encodings keep the right one within a few. The
  // Mitchell filter gives a straight ramp back as it is.
  const auto source = [](std::int32_t x, std::int32_t y) {
    const auto wave = [](std::int32_t t) { return static_cast<std::uint8_t>(std::abs(t / 4 % 510 - 255)); };
    return std::array<std::uint8_t, 3>{wave(x), wave(y + 600), wave(x + y)};
  };
  {
    TJPEGWriter writer;
    writer.SetJpegQuality(95);
    writer.StartRows(kWidth, kHeight);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(kWidth) * 3);
    for (std::int32_t y = 0; y < kHeight; ++y) {
      for (std::int32_t x = 0; x < kWidth; ++x) {
        const auto colour = source(x, y);
        std::copy(colour.begin(), colour.end(), row.begin() + 3 * x);
      }
      const std::uint8_t* rows[] = {row.data()};
      writer.WriteRows(rows);
    }
    writer.WriteJpegFile(folder / "panorama.jpg");
  }
  long peakKilobytes = 0;
  const Outcome outcome = RunMeasured({"-y", "--quiet", "-q", "95", "-p", "25", folder.Path()}, peakKilobytes);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;

  // The target raster alone (7500 x 2500 x 3 bytes, 55 MB) is more than the
  // whole run may take: holding it, with the codec's row buffers and the
  // program beside it, could not stay below.
  constexpr std::int32_t kTargetWidth = kWidth / 4, kTargetHeight = kHeight / 4;
  constexpr long kTargetRasterKilobytes = long{kTargetWidth} * kTargetHeight * 3 / 1024;
  EXPECT_GT(peakKilobytes, 0);
  EXPECT_LT(peakKilobytes, kTargetRasterKilobytes) << "peak memory in KB";

  TJPEGReader reader;
  reader.ReadJpegFile(Output("panorama.jpg"));
  Bitmap target;
  reader.DecodeToBitmap(target);
  ASSERT_EQ(target.Width(), kTargetWidth);
  ASSERT_EQ(target.Height(), kTargetHeight);
  // Each target pixel against the mean of the 4 x 4 source pixels under it,
  // across the picture.
  int checked = 0;
  for (std::int32_t y = 0; y < kTargetHeight; y += 97) {
    for (std::int32_t x = 0; x < kTargetWidth; x += 331) {
      std::array<double, 3> want{};
      for (int dy = 0; dy < 4; ++dy) {
        for (int dx = 0; dx < 4; ++dx) {
          const auto colour = source(4 * x + dx, 4 * y + dy);
          for (int c = 0; c < 3; ++c) want[c] += colour[c] / 16.0;
        }
      }
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(target.ScanLine(y)[3 * x + c], want[c], 5.0) << "channel " << c << " at " << x << ", " << y;
      }
      ++checked;
    }
  }
  EXPECT_EQ(checked, 26 * 23);
  RecordProperty("peakKilobytes", static_cast<int>(peakKilobytes));
#endif
}

// A progressive file keeps all its coefficients while it decodes, 2 bytes
// per sample: the workers share one budget for those buffers (84 MiB and 30
// MiB a worker), and one larger than that runs alone.
TEST_F(BatchTest, ProgressiveBuffersOfAllWorkersStayWithinOneBudget) {
#if defined(QUORVEL_SANITIZED)
  GTEST_SKIP() << "the sanitizers' memory is not the program's";
#else
  const struct {
    const char* jobs;
    int side;      // of square 4:4:4 pictures, whose buffers are side x side x 6 bytes
    int atOnce;    // buffers that fit the budget together
  } cases[] = {
      // 106 MB each: two would pass the 144 MiB (151 MB) of two workers.
      {"2", 4200, 1},
      // 75 MB each: two fit the 204 MiB (214 MB) of four workers, three do
      // not, where a share of their own per worker would let all four run.
      {"4", 3536, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.jobs) + " jobs");
    std::filesystem::remove_all(folder / "downsampeled");
    const long bufferKilobytes = long{c.side} * c.side * 6 / 1024;
    test::JpegFixture fixture;
    fixture.width = fixture.height = c.side;
    fixture.progressive = true;
    fixture.fullChroma = true;
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(c.side) * c.side * 3);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      samples[i] = static_cast<std::uint8_t>(i / 3 % c.side / 14 + i % 3 * 40);
    }
    const std::vector<std::uint8_t> file = test::MakeJpeg(fixture, samples);
    const std::vector<std::string> names{"a.jpg", "b.jpg", "c.jpg", "d.jpg"};
    for (const std::string& name : names) test::WriteBytes(folder / name, file);

    long peakKilobytes = 0;
    const Outcome outcome = RunMeasured({"-y", "--quiet", "-j", c.jobs, "-p", "50", folder.Path()}, peakKilobytes);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(OutputNames(), names);
    EXPECT_LT(peakKilobytes, bufferKilobytes * (2 * c.atOnce + 1) / 2)
        << "peak memory in KB; one buffer is " << bufferKilobytes;
    RecordProperty(std::string("peakKilobytes") + c.jobs, static_cast<int>(peakKilobytes));
  }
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

// --- Sizes people ask for, and outputs where they want them ----------------

// --fit and --long-edge give the largest size inside the box that keeps the
// aspect ratio, of the picture as it stands upright, and never enlarge.
TEST_F(BatchTest, FitAndLongEdgeSizeThePictureAsPeopleSeeIt) {
  std::filesystem::copy_file(kTestData + "/orientation/tag6.jpg", folder / "turned.jpg");  // 48 x 32 upright
  WriteJpeg(folder / "wide.jpg", 40, 20);
  WriteJpeg(folder / "tiny.jpg", 8, 6);
  const struct {
    Args options;
    std::vector<std::string> lines;
  } cases[] = {
      {{"--fit", "30x20"}, {"turned.jpg: 48x32 -> 30x20\n", "wide.jpg: 40x20 -> 30x15\n", "tiny.jpg: 8x6 (kept)\n"}},
      {{"--fit=30X20", "--no-rotate"}, {"turned.jpg: 32x48 -> 13x20\n"}},
      {{"--long-edge", "24"}, {"turned.jpg: 48x32 -> 24x16\n", "wide.jpg: 40x20 -> 24x12\n", "tiny.jpg: 8x6 (kept)\n"}},
  };
  for (const auto& c : cases) {
    Args args{"-n"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(folder.Path());
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    for (const std::string& line : c.lines) EXPECT_NE(outcome.out.find(line), std::string::npos) << line << outcome.out;
  }
  const Outcome outcome = Run({"-y", "--long-edge", "24", folder.Path()});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(DecodedSize(Output("turned.jpg")), (TDecodedSize{24, 16}));
  EXPECT_EQ(DecodedSize(Output("wide.jpg")), (TDecodedSize{24, 12}));
  EXPECT_EQ(DecodedSize(Output("tiny.jpg")), (TDecodedSize{8, 6}));
}

// A photograph-like picture: a slope of colour under grain of the given
// strength (0 to 255).
void WritePhotoLike(const std::string& path, int width, int height, int grain) {
  test::JpegFixture fixture;
  fixture.width = width;
  fixture.height = height;
  test::WriteBytes(path, test::MakeJpeg(fixture, test::PhotoLikeSamples(width, height, grain)));
}

// The quality quorvel's writer made the JPEG file at path with.
int StandardTableQualityOf(const std::string& path) { return test::StandardTableQualityOf(test::ReadBytes(path)); }

// Each output of --max-size fits, at the highest quality that does: written
// alone at that quality the file is the same, and at the next quality up it
// is over the limit. A picture that fits at no quality is written at quality
// 1, listed, and no failure. The photographs are those QUORVEL_PHOTO_DIR
// names, if any, beside pictures made here.
TEST_F(BatchTest, MaxSizeWritesEachFileAtTheHighestQualityThatFits) {
  constexpr std::uint64_t kLimit = 15000;
  WritePhotoLike(folder / "smooth.jpg", 640, 480, 4);
  WritePhotoLike(folder / "grainy.jpg", 1280, 960, 60);
  WritePhotoLike(folder / "noise.jpg", 2400, 1800, 255);
  if (const char* photos = std::getenv("QUORVEL_PHOTO_DIR")) {
    for (const auto& entry : std::filesystem::directory_iterator(photos)) {
      std::filesystem::create_symlink(entry.path(), folder / entry.path().filename());
    }
  }
  // The dry run encodes nothing: it says that the limit applies.
  const Outcome dry = Run({"-n", "-p", "50", "--max-size", std::to_string(kLimit), folder.Path()});
  EXPECT_NE(dry.out.find("noise.jpg: 2400x1800 -> 1200x900\n"), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find(" would be converted into " + Output("") + "; each file would be at most 15000 bytes, at "
                         "the highest quality that fits; nothing was written.\n"),
            std::string::npos) << dry.out;
  EXPECT_FALSE(Exists(Output("")));

  const Outcome outcome = Run({"-y", "-p", "50", "-q", "95", "--max-size", std::to_string(kLimit), folder.Path()});
  ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
  int bisected = 0;
  int over = 0;
  for (const std::string& name : OutputNames()) {
    const std::string output = Output(name);
    const int quality = StandardTableQualityOf(output);
    ASSERT_GE(quality, 1) << name;
    // Alone, at that quality and the next, without a limit.
    const auto alone = [&](int at) {
      TempFolder one;
      std::filesystem::create_symlink(folder / name, one / name);
      EXPECT_EQ(Run({"-y", "-p", "50", "-q", std::to_string(at), one.Path()}).exitCode, 0);
      return ReadFileBytes(one / ("downsampeled/" + name));
    };
    EXPECT_EQ(alone(quality), ReadFileBytes(output)) << name << " at quality " << quality;
    const std::uint64_t size = std::filesystem::file_size(output);
    const bool listed = outcome.err.find("\n  " + (folder / name) + ": " + std::to_string(size) + " bytes\n") !=
                        std::string::npos;
    if (size > kLimit) {
      EXPECT_EQ(quality, 1) << name;
      EXPECT_TRUE(listed) << name << outcome.err;
      ++over;
      continue;
    }
    EXPECT_FALSE(listed) << name;
    if (quality < 95) {
      EXPECT_GT(alone(quality + 1).size(), kLimit) << name << " fits at quality " << quality + 1;
      ++bisected;
    }
  }
  EXPECT_EQ(StandardTableQualityOf(Output("smooth.jpg")), 95);
  EXPECT_GT(std::filesystem::file_size(Output("noise.jpg")), kLimit);
  EXPECT_GE(bisected, 1);
  const std::string overText = over == 1 ? "1 file is" : std::to_string(over) + " files are";
  EXPECT_NE(outcome.out.find("; " + overText + " over --max-size even at quality 1."), std::string::npos)
      << outcome.out;
}


// Outputs go into another folder; inside FOLDER it is passed over, and
// FOLDER itself, however spelt, is refused before anything is written.
TEST_F(BatchTest, OutputFolderInsideIsPassedOverAndTheFolderItselfRefused) {
  WriteJpeg(folder / "a.jpg", 40, 20);
  for (int run = 0; run < 2; ++run) {
    const Outcome outcome = Run({"-y", "-p", "50", "-o", folder / "web/small/", folder.Path()});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("Converted 1 of 1 pictures into " + folder / "web/small/ in"), std::string::npos)
        << outcome.out;
  }
  EXPECT_EQ(DecodedSize(folder / "web/small/a.jpg"), (TDecodedSize{20, 10}));
  const std::string refused = "quorvel-batch: Refusing to write into " + folder / "./" +
                              ": it is the folder being converted, so the outputs would replace their sources\n";
  for (Args args : {Args{"-y", "-o", folder / "."}, Args{"-n", "--output=" + folder / "."}}) {
    args.push_back(folder.Path());
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.exitCode, 2) << args[0];
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, refused);
  }
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.jpg", "web"}));
  EXPECT_EQ(DecodedSize(folder / "a.jpg"), (TDecodedSize{40, 20}));
}

// Outputs on another file system, a small tmpfs mounted here (root only; CI
// runs as root): each is written in its own folder there and named there,
// so that it lands whole, and a full disk leaves the output it would have
// replaced as it was, with nothing beside it.
TEST_F(BatchTest, OutputFolderOnAnotherFileSystem) {
  TempFolder mountPoint;
  std::string cannotMount;
  if (geteuid() != 0) {
    cannotMount = "mounting a file system needs root";
  } else if (mount("tmpfs", mountPoint.Path().c_str(), "tmpfs", 0, "size=256k") != 0) {
    cannotMount = "cannot mount a tmpfs: " + SystemErrorText(errno);
  }
  if (!cannotMount.empty()) {
    // Under the emulator of a cross-built run the mount is the host's and
    // the emulator's affair, not the program's: it gives way even where
    // every test is required.
    if (*QUORVEL_BATCH_EMULATOR != '\0') GTEST_SKIP() << cannotMount;
    QUORVEL_SKIP_UNLESS_REQUIRED(cannotMount);
  }
  const struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{mountPoint.Path()};
  struct stat source {}, target {};
  ASSERT_EQ(stat(folder.Path().c_str(), &source), 0);
  ASSERT_EQ(stat(mountPoint.Path().c_str(), &target), 0);
  ASSERT_NE(source.st_dev, target.st_dev);

  WriteJpeg(folder / "a.jpg", 200, 100);
  WriteJpeg(folder / "s/b.jpg", 60, 40);
  const std::string dir = mountPoint / "web/small";
  const Args args{"-y", "-p", "50", "--keep-tree", "-o", dir, folder.Path()};
  const Outcome first = Run(args);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(DecodedSize(dir + "/a.jpg"), (TDecodedSize{100, 50}));
  EXPECT_EQ(DecodedSize(dir + "/s/b.jpg"), (TDecodedSize{30, 20}));

  // Grain at full quality: far more than the tmpfs holds.
  const std::string before = ReadFileBytes(dir + "/a.jpg");
  WritePhotoLike(folder / "a.jpg", 1200, 900, 255);
  const Outcome full = Run(args);
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_NE(full.err.find((folder / "a.jpg") + ": Stream-Schreibfehler (" + SystemErrorText(ENOSPC) + ")"),
            std::string::npos) << full.err;
  EXPECT_EQ(ReadFileBytes(dir + "/a.jpg"), before);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(mountPoint.Path())) {
    names.push_back(entry.path().string().substr(mountPoint.Path().size()));
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"/web", "/web/small", "/web/small/a.jpg", "/web/small/s", "/web/small/s/b.jpg"}));
}

}  // namespace
}  // namespace quorvel

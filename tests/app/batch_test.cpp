// Runs the built quorvel-batch on generated folders, as a script or a user
// at a terminal would.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "core/bitmap.h"
#include "imageio/jpeg_reader.h"
#include "imageio/jpeg_writer.h"
#include "core/errors.h"
#include "imageio/jpeg_fixtures.h"
#include "support/picture_files.h"
#include "support/required.h"
#include "support/temp_folder.h"
#include "support/tiff_builder.h"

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

  // Starts quorvel-batch with stdout on the descriptor given and the other
  // streams on /dev/null, and returns at once.
  pid_t Start(const Args& args, int output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {0, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, output, 1);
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
  EXPECT_NE(first.err.find("warning: 1 file could not be read and was skipped:\n"
                           "  sub/broken.img: JPEG-Fehler #53 (Not a JPEG file: starts with 0x6e 0x6f)"),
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
    EXPECT_NE(outcome.err.find("quorvel-batch: " + (folder / "s/empty.jpg") + ": JPEG-Fehler #42 (Empty input file)\n"),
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

TEST_F(BatchTest, OutputFolderInTheWayIsRefused) {
  WriteJpeg(folder / "a.jpg", 20, 20);
  folder.WriteFile("downsampeled", "");
  const Outcome outcome = Run({"-y", folder.Path()});
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.err, "quorvel-batch: Refusing to write into " + folder.Path() + "/downsampeled/: " + folder.Path() +
                             "/downsampeled is a file, not a folder\n");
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
      {{"-y", folder / "missing"}, "missing does not exist\n"},
      {{"-n", folder / "missing"}, "missing does not exist\n"},
      {{"-y", folder / "a.jpg"}, "a.jpg is not a folder\n"},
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
    const std::string empty = "s/empty.jpg: JPEG-Fehler #42 (Empty input file)";
    const std::string locked = "s/locked.jpg: Datei \"" + Output("locked.jpg") +
                               "\" kann nicht erstellt werden. Permission denied";
    // Each failure when it happens, with its full path, then all of them at
    // the end, as seen from the folder.
    EXPECT_NE(outcome.err.find("quorvel-batch: " + folder / empty + "\n"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("quorvel-batch: 2 files failed:\n  " + empty + "\n  " + locked + "\n"),
              std::string::npos) << outcome.err;
    EXPECT_NE(outcome.out.find("Converted 3 of 5 pictures into " + Output("") + " in "), std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find(" s. 2 pictures failed.\n"), std::string::npos) << outcome.out;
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
  EXPECT_NE(flat.out.find(" 1 output was replaced by a later picture of the same name, so 2 files remain.\n"),
            std::string::npos) << flat.out;
  EXPECT_NE(flat.err.find("warning: 1 output was replaced by a later picture of the same name "
                          "(keeping the sub-folders keeps them all):\n"
                          "  DCIM/100APPLE/IMG_0001.JPG by DCIM/101APPLE/IMG_0001.JPG\n"),
            std::string::npos) << flat.err;

  std::filesystem::remove_all(folder / "downsampeled");
  for (int run = 0; run < 2; ++run) {  // the second finds only the sources, and nests nothing
    const Outcome tree = Run({"-y", "--keep-tree", folder.Path()});
    EXPECT_EQ(tree.exitCode, 0) << tree.err;
    EXPECT_NE(tree.out.find("All 3 pictures were converted"), std::string::npos) << tree.out;
    EXPECT_EQ(tree.err, "");
    EXPECT_EQ(DecodedSize(Output("DCIM/100APPLE/IMG_0001.JPG")), (TDecodedSize{40, 30}));
    EXPECT_EQ(DecodedSize(Output("DCIM/101APPLE/IMG_0001.JPG")), (TDecodedSize{30, 40}));
    EXPECT_FALSE(Exists(Output("downsampeled")));
    EXPECT_FALSE(Exists(Output("IMG_0001.JPG")));
  }
}

// A name pattern with every field, shown by the dry run and written by the
// run: the date taken from Exif, else the file's day (in UTC here), the
// sizes the rules give (13 x 7 at 50 %: 6.5 and 3.5 tie to even), the
// running number in the walk's order (a folder's own files first).
TEST_F(BatchTest, NamePatternWithEveryField) {
  test::CopyFile(kTestData + "/png/rgb8.png", folder / "Shot.PNG");
  const timeval day[2] = {{1551528000, 0}, {1551528000, 0}};  // 2019-03-02 12:00:00 UTC
  ASSERT_EQ(utimes((folder / "Shot.PNG").c_str(), day), 0);
  test::TiffBuilder exif(false);
  const std::uint32_t ifd0 = exif.Directory({exif.Long(0x8769, 0)});
  exif.Set32(test::TiffBuilder::ValueField(ifd0, 0), static_cast<std::uint32_t>(exif.Size()));
  exif.Directory({exif.Ascii(0x9003, "2021:07:14 23:59:59")});  // DateTimeOriginal
  test::JpegFixture photo;
  photo.width = 400;
  photo.height = 300;
  std::vector<std::uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), exif.Data().begin(), exif.Data().end());
  photo.markers = {{JPEG_APP0 + 1, app1}};
  test::MakeParentFolder(folder / "s/IMG_0001.JPG");
  test::WriteBytes(folder / "s/IMG_0001.JPG", test::MakeJpeg(photo, test::PhotoLikeSamples(400, 300, 20)));

  const char* const zone = std::getenv("TZ");
  const std::string savedZone = zone != nullptr ? zone : "";
  setenv("TZ", "UTC", 1);
  const Args pattern{"-p", "50", "--name", "{date}/{name}.{ext}-{width}x{height}-{n}.jpg", folder.Path()};
  Args dryRun = pattern;
  dryRun.insert(dryRun.begin(), "-n");
  const Outcome dry = Run(dryRun);
  Args convert = pattern;
  convert.insert(convert.begin(), "-y");
  const Outcome run = Run(convert);
  if (zone != nullptr) {
    setenv("TZ", savedZone.c_str(), 1);
  } else {
    unsetenv("TZ");
  }

  EXPECT_EQ(dry.exitCode, 0) << dry.err;
  EXPECT_EQ(dry.out,
            "Shot.PNG: 13x7 -> 6x4 as 2019-03-02/Shot.png-6x4-1.jpg\n"
            "s/IMG_0001.JPG: 400x300 -> 200x150 as 2021-07-14/IMG_0001.jpg-200x150-2.jpg\n"
            "2 pictures would be converted into " + Output("") + "; nothing was written.\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(DecodedSize(Output("2019-03-02/Shot.png-6x4-1.jpg")), (TDecodedSize{6, 4}));
  EXPECT_EQ(DecodedSize(Output("2021-07-14/IMG_0001.jpg-200x150-2.jpg")), (TDecodedSize{200, 150}));
  EXPECT_EQ(OutputNames(), (std::vector<std::string>{"2019-03-02", "2021-07-14"}));
}

// Beside the sources: each output in its source's folder, and refused, before
// anything is written and with exit status 2, where an output would take a
// source's name.
TEST_F(BatchTest, BesideWritesNextToTheSourcesAndNeverOverASource) {
  WriteJpeg(folder / "a.jpg", 80, 60);
  WriteJpeg(folder / "s/b.jpg", 40, 30);
  const Outcome own = Run({"-y", "--beside", folder.Path()});
  EXPECT_EQ(own.exitCode, 2);
  EXPECT_EQ(own.err, "quorvel-batch: Refusing to write into " + folder.Path() + "/: the output of " + (folder / "a.jpg") +
                         " would be " + (folder / "a.jpg") +
                         ", a picture being converted (a name pattern gives the outputs names of their own)\n");
  const Outcome dry = Run({"-n", "--beside", "-p", "50", "--name", "{name}_half.jpg", folder.Path()});
  EXPECT_NE(dry.out.find("s/b.jpg: 40x30 -> 20x15 as s/b_half.jpg\n"), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("2 pictures would be converted beside their sources, below " + folder.Path() +
                         "; nothing was written.\n"),
            std::string::npos) << dry.out;
  const Outcome run = Run({"-y", "--beside", "-p", "50", "--name", "{name}_half.jpg", folder.Path()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("All 2 pictures were converted beside their sources, below " + folder.Path() + ", in "),
            std::string::npos) << run.out;
  EXPECT_EQ(DecodedSize(folder / "a_half.jpg"), (TDecodedSize{40, 30}));
  EXPECT_EQ(DecodedSize(folder / "s/b_half.jpg"), (TDecodedSize{20, 15}));
  EXPECT_EQ(DecodedSize(folder / "s/b.jpg"), (TDecodedSize{40, 30}));
  EXPECT_FALSE(Exists(folder / "downsampeled"));
  EXPECT_EQ(Run({"--beside", "-o", "x", folder.Path()}).exitCode, 2);
}

// --preset and --list-presets read the desktop program's settings file
// (its INI file below $XDG_CONFIG_HOME, as QSettings writes it): the
// built-in presets without one, a saved preset converted as it says and
// changed by an option after it, a damaged one skipped with a warning that
// names it, a file that cannot be read said once with the built-in
// presets still there.
TEST_F(BatchTest, PresetsComeFromTheDesktopProgramsSettingsFile) {
  const char* const saved = std::getenv("XDG_CONFIG_HOME");
  const std::optional<std::string> before = saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
  setenv("XDG_CONFIG_HOME", (streams / "config").c_str(), 1);
  const std::string builtIn =
      "e-mail (built in): --quality 85 --long-edge 1600 --optimize\n"
      "web (built in): --quality 82 --long-edge 2048 --optimize --progressive\n"
      "phone (built in): --quality 85 --long-edge 1080 --optimize\n"
      "archive (built in): --quality 92 --percent 100 --metadata all --keep-tree --optimize\n";
  Outcome outcome = Run({"--list-presets"});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.out, builtIn) << "no settings file yet";
  EXPECT_EQ(outcome.err, "");

  streams.WriteFile("config/Software/quorvel.ini",
                    "[Presets]\n"
                    "Bad\\Quality=abc\n"
                    "Small%20ones\\Quality=60\n"
                    "Small%20ones\\TargetWidth=20\n"
                    "Small%20ones\\NamePattern={name}_s.jpg\n"
                    "Small%20ones\\Place=beside\n"
                    "Small%20ones\\Formats=\"jpeg,bmp\"\n"
                    "\n[TQuorvelMainForm]\nTrackBar1_Position=85\n");
  const std::string warning = "quorvel-batch: warning: the preset \"Bad\" is skipped: its Quality \"abc\" is not a "
                              "whole number from 0 to 100\n";
  outcome = Run({"--list-presets"});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.out, builtIn + "Small ones: --quality 60 --width 20 --formats jpeg,bmp --name '{name}_s.jpg' "
                                   "--beside\n");
  EXPECT_EQ(outcome.err, warning);

  WriteBmp(folder / "a.bmp", 40, 30);
  outcome = Run({"-y", "--quiet", "--preset", "small ones", folder.Path()});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(outcome.err, warning);
  EXPECT_EQ(DecodedSize(folder / "a_s.jpg"), (TDecodedSize{20, 15})) << "beside, named by the preset";
  outcome = Run({"-y", "--quiet", "--preset", "Small ones", "--width", "8", "--name", "{name}_8.jpg", folder.Path()});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(DecodedSize(folder / "a_8.jpg"), (TDecodedSize{8, 6}));
  outcome = Run({"-y", "--preset", "Bad", folder.Path()});
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.err, "quorvel-batch: --preset cannot use the preset \"Bad\" of the desktop program's settings: "
                         "its Quality \"abc\" is not a whole number from 0 to 100\nTry 'quorvel-batch --help'.\n");

  std::filesystem::remove(streams / "config/Software/quorvel.ini");
  std::filesystem::create_directory(streams / "config/Software/quorvel.ini");
  outcome = Run({"--list-presets"});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.out, builtIn);
  EXPECT_THAT(outcome.err, ::testing::StartsWith("quorvel-batch: warning: "));
  EXPECT_THAT(outcome.err, ::testing::HasSubstr("quorvel.ini"));
  EXPECT_THAT(outcome.err, ::testing::EndsWith("; only the built-in presets are known\n"));
  if (before) {
    setenv("XDG_CONFIG_HOME", before->c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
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
  EXPECT_NE(outcome.err.find("warning: 1 file could not be read:\n"
                             "  sub/broken.jpg: JPEG-Fehler #53 (Not a JPEG file: starts with 0x6e 0x6f)\n"),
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
  // Each extension names its files, in the order the folder lists them.
  const std::string notRead =
      "quorvel-batch: warning: 3 files of formats this program does not read were left as they are:\n"
      "  1 .gif file: Downloads/anim.gif\n  2 .";
  EXPECT_NE(dry.err.find(notRead), std::string::npos) << dry.err;
  for (const char* raw : {"DCIM/DSC_0001.NEF", "DCIM/DSC_0002.nef"}) {
    EXPECT_NE(dry.err.find(raw), std::string::npos) << raw << " in\n" << dry.err;
  }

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
  // Named once: by the run, as seen from the folder.
  EXPECT_NE(run.err.find("1 file failed:\n  Downloads/broken.png: PNG file: the file ends before its picture does\n"),
            std::string::npos) << run.err;
  const std::size_t notReadAt = run.err.find(notRead);
  EXPECT_NE(notReadAt, std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("quorvel-batch:", notReadAt + 1), std::string::npos) << "the count comes last:\n" << run.err;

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
       {"turned.jpg: 48x32 -> 24x16\n", "s/empty.jpg: would fail: JPEG-Fehler #42 (Empty input file)\n",
        "a.jpg: 40x20 -> 20x10\n",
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
  EXPECT_NE(outcome.err.find("\n  fifo.jpg: Datei " + (folder / "fifo.jpg") + " kann nicht geöffnet werden. not a regular file"),
            std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("\n  zero.jpg: Datei " + (folder / "zero.jpg") + " kann nicht geöffnet werden. not a regular file"),
            std::string::npos) << outcome.err;
  EXPECT_TRUE(Exists(Output("a.jpg")));
}

// The platform's messages follow the locale of messages as the C library
// chooses it (LC_ALL, then LC_MESSAGES, then LANG; an empty one counts as
// unset): German for "de", English for any other, installed or not. The
// library's own words after a JPEG error number are English in both.
TEST_F(BatchTest, PlatformMessagesFollowTheLocaleOfMessages) {
  folder.WriteFile("broken.jpg", "not a picture");
  const std::string german = "JPEG-Fehler #53 (Not a JPEG file: starts with 0x6e 0x6f)";
  const std::string english = "JPEG error #53 (Not a JPEG file: starts with 0x6e 0x6f)";
  struct Case {
    const char* lcAll;  // nullptr: not set
    const char* lcMessages;
    const char* lang;
    const std::string& message;
  };
  const Case cases[] = {
      {nullptr, nullptr, "en_US.UTF-8", english},
      {nullptr, nullptr, "de_DE.UTF-8", german},
      {nullptr, "de_AT.UTF-8", "en_US.UTF-8", german},
      {nullptr, "C", "de_DE.UTF-8", english},
      {"en_GB.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8", english},
      {"de_CH.UTF-8", "C", "C", german},
      {"", "", "de_DE.UTF-8", german},
      {nullptr, nullptr, nullptr, english},
  };
  const auto saved = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  };
  const char* const names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  const std::optional<std::string> before[] = {saved(names[0]), saved(names[1]), saved(names[2])};
  const auto set = [&names](int index, const char* value) {
    if (value != nullptr) {
      setenv(names[index], value, 1);
    } else {
      unsetenv(names[index]);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("LC_ALL ") + (c.lcAll ? c.lcAll : "-") + ", LC_MESSAGES " +
                 (c.lcMessages ? c.lcMessages : "-") + ", LANG " + (c.lang ? c.lang : "-"));
    set(0, c.lcAll);
    set(1, c.lcMessages);
    set(2, c.lang);
    const Outcome outcome = Run({"-y", folder.Path()});
    EXPECT_NE(outcome.err.find("\n  broken.jpg: " + c.message + "\n"), std::string::npos) << outcome.err;
  }
  for (int i = 0; i < 3; ++i) set(i, before[i] ? before[i]->c_str() : nullptr);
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
    EXPECT_NE(outcome.err.find("\n  " + std::string(name) + ": Stream-Lesefehler (" + SystemErrorText(EINVAL) + ")\n"),
              std::string::npos) << outcome.err;
  }
  EXPECT_EQ(OutputNames(), std::vector<std::string>{"a.jpg"});
}

// A pipe for a run's progress lines that takes room bytes more of them and
// then none: the run waits at the write of the line that does not fit, and
// goes no further while nothing reads the pipe. Filler takes the rest of a
// pipe one page long (a write of a line joins the page the last write left
// while it fits in it).
class TNarrowPipe {
 public:
  explicit TNarrowPipe(std::size_t room) {
    if (pipe2(ends_, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    const long page = sysconf(_SC_PAGESIZE);
    fcntl(ends_[1], F_SETPIPE_SZ, static_cast<int>(page));
    const int capacity = fcntl(ends_[1], F_GETPIPE_SZ);
    if (capacity < 0 || room >= static_cast<std::size_t>(page)) throw std::runtime_error("no narrow pipe");
    filled_ = static_cast<std::size_t>(capacity) - room;
    room_ = room;
    const std::string filler(filled_, '-');
    if (write(ends_[1], filler.data(), filler.size()) != static_cast<ssize_t>(filler.size())) {
      throw std::runtime_error("the filler did not fit");
    }
  }
  ~TNarrowPipe() {
    close(ends_[0]);
    if (ends_[1] >= 0) close(ends_[1]);
  }
  TNarrowPipe(const TNarrowPipe&) = delete;
  TNarrowPipe& operator=(const TNarrowPipe&) = delete;

  int WriteEnd() const { return ends_[1]; }
  // The writer's end stays with the program alone.
  void CloseWriteEnd() {
    close(ends_[1]);
    ends_[1] = -1;
  }
  // Reads until the program's end closes the pipe, and gives what the
  // program wrote.
  std::string ReadToTheEnd() {
    std::string all;
    char buffer[4096];
    for (ssize_t got; (got = read(ends_[0], buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<std::size_t>(got));
    return all.substr(std::min(filled_, all.size()));
  }
  // Whether the pipe holds as much as it takes.
  bool Full() const {
    int inPipe = 0;
    ioctl(ends_[0], FIONREAD, &inPipe);
    return static_cast<std::size_t>(inPipe) == filled_ + room_;
  }

 private:
  int ends_[2] = {-1, -1};
  std::size_t filled_ = 0;
  std::size_t room_ = 0;
};

// Waits while the process pid runs until count names have been created in
// the folder that watch (inotify, not blocking) looks at, or until its
// progress pipe is full (it has begun the last file it may): false when pid
// ended first, with its status.
bool WaitForNamesCreated(int watch, int count, pid_t pid, const TNarrowPipe& progress, int& status) {
  alignas(inotify_event) char buffer[4096];
  for (int created = 0;;) {
    // Looked at before the names are read: every name created before the
    // progress got that far is there to be read.
    const bool held = progress.Full();
    for (ssize_t got; (got = read(watch, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        created += (event->mask & IN_CREATE) != 0;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    if (created >= count || held) return true;
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    pollfd ready{watch, POLLIN, 0};
    poll(&ready, 1, 10);
  }
}

// However a run is ended, what it leaves in the output folder is whole
// pictures: no temporary file, no picture cut short, both where it writes
// new outputs and where it replaces those of an earlier run. Each round
// signals the run once a number of names have been created in the output
// folder (an output is named once it is whole, or, replacing one, named
// hidden and renamed), so that the signal comes in the writes and between
// them. The run's progress goes into a pipe with room for the lines of the
// first kHeld files only: it is held at the next file's line, so that every
// round ends mid-run, however fast the machine. Ctrl-C (SIGINT) stops the
// run after the files in hand instead: once the pipe is read, it ends with
// exit status 130 and a summary that counts the whole outputs there.
TEST_F(BatchTest, InterruptedRunsLeaveNoTemporaryFileAndNoCutShortPicture) {
  constexpr int kSources = 24;
  constexpr int kHeld = 16;
  // Names of one length: the line of the file at index is as long whatever
  // file the walk takes there.
  for (int i = 0; i < kSources; ++i) {
    WriteJpeg(folder / ("p" + std::to_string(10 + i) + ".jpg"), 640, 480);
  }
  std::size_t heldLineBytes = 0;
  for (int i = 1; i <= kHeld; ++i) heldLineBytes += ("[" + std::to_string(i) + "/24] p10.jpg\n").size();
  const auto convert = [this](const char* jobs) {
    return Args{"-y", "-j", jobs, "-q", "95", "-p", "90", folder.Path()};
  };
  // Where the file system has no unnamed files, every output is written
  // under a hidden name, which only the next run clears after a signal.
  const int unnamed = open(folder.Path().c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (unnamed >= 0) close(unnamed);
  // Whole outputs of every file, put back before each round that replaces
  // them.
  ASSERT_EQ(Run(convert("4")).exitCode, 0);
  TempFolder whole;
  for (const std::string& name : OutputNames()) std::filesystem::copy_file(Output(name), whole / name);
  for (const bool replacing : {false, true}) {
    for (const char* jobs : {"1", "4"}) {
      for (const int signal : {SIGINT, SIGTERM, SIGKILL}) {
        for (const int created : {1, 2, 7, 13}) {
          SCOPED_TRACE(std::string(replacing ? "replacing, " : "") + jobs + " jobs, " + strsignal(signal) +
                       " once " + std::to_string(created) + " names are created");
          if (replacing) {
            // What a killed round left beside them stays, for the run to
            // clear.
            std::filesystem::create_directory(folder / "downsampeled");
            for (const std::string& name : whole.Names()) {
              std::filesystem::copy_file(whole / name, Output(name),
                                         std::filesystem::copy_options::overwrite_existing);
            }
          } else {
            std::filesystem::remove_all(folder / "downsampeled");
            std::filesystem::create_directory(folder / "downsampeled");
          }
          const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
          ASSERT_GE(inotify_add_watch(watch, (folder / "downsampeled").c_str(), IN_CREATE), 0);
          TNarrowPipe progress(heldLineBytes);
          const pid_t pid = Start(convert(jobs), progress.WriteEnd());
          ASSERT_GT(pid, 0);
          progress.CloseWriteEnd();
          int status = 0;
          std::string printed;
          if (WaitForNamesCreated(watch, created, pid, progress, status)) {
            kill(pid, signal);
            // A run stopped by Ctrl-C prints what it did, into the pipe.
            if (signal == SIGINT) printed = progress.ReadToTheEnd();
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
          }
          close(watch);
          if (signal == SIGINT) {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << "status " << status;
          } else {
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
          }
          std::size_t wholeOutputs = 0;
          for (const std::string& name : OutputNames()) {
            if (name[0] == '.') {
              EXPECT_TRUE(unnamed < 0 || (replacing && signal == SIGKILL)) << name << ": temporary file left behind";
              continue;
            }
            const std::string bytes = ReadFileBytes(Output(name));
            ASSERT_GE(bytes.size(), 4u) << name;
            EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9") << name << " is cut short";
            ++wholeOutputs;
          }
          if (replacing) {
            EXPECT_EQ(wholeOutputs, std::size_t{kSources}) << "an earlier output is gone";
          } else {
            // The outputs before the last name created; none of the files
            // after the held line. Ctrl-C lets the file in hand finish: the
            // one whose line was held, once the pipe is read.
            EXPECT_GE(wholeOutputs, static_cast<std::size_t>(created - 1));
            EXPECT_LE(wholeOutputs, static_cast<std::size_t>(signal == SIGINT ? kHeld + 1 : kHeld));
            if (signal == SIGINT) {
              const std::string count = std::to_string(wholeOutputs);
              EXPECT_NE(printed.find("\nStopped after " + count + " of 24 pictures: " + count +
                                     (wholeOutputs == 1 ? " picture" : " pictures") + " converted into " +
                                     Output("") + " in "),
                        std::string::npos)
                  << printed;
            }
          }
        }
      }
    }
  }
  // What a killed run left behind, the next run clears.
  ASSERT_EQ(Run(convert("4")).exitCode, 0);
  for (const std::string& name : OutputNames()) EXPECT_NE(name[0], '.') << name;
  EXPECT_EQ(OutputNames().size(), static_cast<std::size_t>(kSources));
}

#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_SANITIZED 1
#endif
#endif

// Runs measured by their peak memory.
class BatchPeakMemory : public BatchTest {};

// A picture above the raster limit (2^28 pixels) converts to a target within
// it: its rows stream from the decoder through the resize to the encoder,
// and no raster of its size is ever held, nor one of the target's. The
// picture is made the same way, row by row, from a formula of its position.
TEST_F(BatchPeakMemory, PictureAboveTheRasterLimitConvertsInLittleMemory) {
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
TEST_F(BatchPeakMemory, ProgressiveBuffersOfAllWorkersStayWithinOneBudget) {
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
  EXPECT_NE(yes.out.find("\r[2/2] b.jpg\033[K"), std::string::npos) << yes.out;
  // Two files are too few to tell the time left from (what is told later:
  // time_left_test, on a simulated clock).
  EXPECT_EQ(yes.out.find(" left"), std::string::npos) << yes.out;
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

// Files cut short, of every format whose library decodes past it: each is
// converted (the gray where the file ends is in its output), counted apart
// in the summary, and listed at the end with its first fault, exit 0. With
// --fail-on damage each fails instead, listed with the failures, and
// nothing of it is written.
TEST_F(BatchTest, CutShortFilesAreListedAsDamagedOrFailOnDamage) {
  WritePhotoLike(folder / "whole.jpg", 64, 48, 20);
  const std::string photo = ReadFileBytes(folder / "whole.jpg");
  folder.WriteFile("cut/a.jpg", photo.substr(0, photo.size() * 2 / 3));
  struct Damaged {
    std::string name;
    std::string reason;
  };
  std::vector<Damaged> damaged = {{"cut/a.jpg", "JPEG file: Premature end of JPEG file"}};
  const auto copyCut = [&](const std::string& fixture, const std::string& name, const std::string& reason) {
    std::filesystem::create_directories(folder / "cut");
    std::filesystem::copy_file(kTestData + "/" + fixture, folder / name);
    damaged.push_back({name, reason});
  };
  copyCut("png/cut-in-half.png", "cut/b.png", "PNG file: its pixel data cannot be decoded from row ");
#if QUORVEL_FORMAT_LIBRARIES
  copyCut("tiff/cut-in-half.tif", "cut/c.tif", "TIFF file: its picture data cannot be decoded at row 10 (");
  copyCut("webp/cut-in-half.webp", "cut/d.webp", "WebP file: the file ends before its picture does: its rows from ");
#endif
  const std::string total = std::to_string(damaged.size() + 1);

  const Outcome listed = Run({"-y", "--quiet", folder.Path()});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(listed.out, "");
  const std::string heading =
      "quorvel-batch: warning: " + std::to_string(damaged.size()) + " pictures were made from damaged files:\n";
  ASSERT_NE(listed.err.find(heading), std::string::npos) << listed.err;
  for (const Damaged& file : damaged) {
    EXPECT_NE(listed.err.find("\n  " + file.name + ": " + file.reason), std::string::npos) << listed.err;
    EXPECT_TRUE(Exists(Output(std::filesystem::path(file.name).stem().string() + ".jpg"))) << file.name;
  }
  const Outcome summary = Run({"-y", folder.Path()});
  EXPECT_NE(summary.out.find("Converted " + total + " of " + total + " pictures into "), std::string::npos)
      << summary.out;
  EXPECT_NE(summary.out.find(std::to_string(damaged.size()) + " pictures were made from damaged files."),
            std::string::npos) << summary.out;
  EXPECT_EQ(summary.out.find("All "), std::string::npos) << "not clean:\n" << summary.out;

  std::filesystem::remove_all(folder / "downsampeled");
  const Outcome failed = Run({"-y", "-k", "--quiet", "--fail-on", "damage", folder.Path()});
  EXPECT_EQ(failed.exitCode, 1) << failed.err;
  EXPECT_NE(failed.err.find(std::to_string(damaged.size()) + " files failed:\n"), std::string::npos) << failed.err;
  EXPECT_EQ(failed.err.find("made from damaged files"), std::string::npos) << failed.err;
  for (const Damaged& file : damaged) {
    EXPECT_NE(failed.err.find("\n  " + file.name + ": damaged: " + file.reason), std::string::npos) << failed.err;
    EXPECT_FALSE(Exists(Output(std::filesystem::path(file.name).stem().string() + ".jpg"))) << file.name;
  }
  EXPECT_TRUE(Exists(Output("whole.jpg")));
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
  if (const char* photos = std::getenv("QUORVEL_PHOTO_DIR"); photos != nullptr && *photos != '\0') {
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
    const bool listed = outcome.err.find("\n  " + name + ": " + std::to_string(size) + " bytes\n") !=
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
  const std::string overText = over == 1 ? "1 output is" : std::to_string(over) + " outputs are";
  EXPECT_NE(outcome.out.find(" " + overText + " over the file-size limit even at quality 1.\n"), std::string::npos)
      << outcome.out;
}


// Outputs go into another folder; inside FOLDER it is passed over, and
// FOLDER itself, however spelt, is refused before anything is written.
TEST_F(BatchTest, OutputFolderInsideIsPassedOverAndTheFolderItselfRefused) {
  WriteJpeg(folder / "a.jpg", 40, 20);
  for (int run = 0; run < 2; ++run) {
    const Outcome outcome = Run({"-y", "-p", "50", "-o", folder / "web/small/", folder.Path()});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("The picture was converted into " + folder / "web/small/ in"), std::string::npos)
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

// A small tmpfs mounted over a temporary folder for a test (root only; CI
// runs as root), unmounted at the end. Where it cannot be mounted the test
// is skipped, unless every test is required.
class TTmpfs {
 public:
  TTmpfs(const char* size, unsigned long flags = 0) {
    if (geteuid() != 0) {
      cannotMount_ = "mounting a file system needs root";
    } else if (mount("tmpfs", point_.Path().c_str(), "tmpfs", flags, (std::string("size=") + size).c_str()) != 0) {
      cannotMount_ = "cannot mount a tmpfs: " + SystemErrorText(errno);
    } else {
      mounted_ = true;
    }
  }
  ~TTmpfs() {
    if (mounted_) umount2(point_.Path().c_str(), MNT_DETACH);
  }
  TTmpfs(const TTmpfs&) = delete;
  TTmpfs& operator=(const TTmpfs&) = delete;
  // Why it is not mounted; empty when it is.
  const std::string& CannotMount() const { return cannotMount_; }
  std::string Path() const { return point_.Path(); }
  std::string operator/(const std::string& name) const { return point_ / name; }

 private:
  TempFolder point_;
  bool mounted_ = false;
  std::string cannotMount_;
};

// Skips the test when tmpfs is not mounted: under the emulator of a
// cross-built run the mount is the host's and the emulator's affair, not the
// program's, so it gives way even where every test is required.
#define SKIP_WITHOUT(tmpfs)                                                              \
  do {                                                                                   \
    if (!(tmpfs).CannotMount().empty()) {                                                \
      if (*QUORVEL_BATCH_EMULATOR != '\0') GTEST_SKIP() << (tmpfs).CannotMount();        \
      QUORVEL_SKIP_UNLESS_REQUIRED((tmpfs).CannotMount());                               \
    }                                                                                    \
  } while (false)

// The names below a folder, from it on, sorted.
std::vector<std::string> NamesBelow(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    names.push_back(entry.path().string().substr(folder.size()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Outputs on another file system: each is written in its own folder there
// and named there, so that it lands whole.
TEST_F(BatchTest, OutputFolderOnAnotherFileSystem) {
  TTmpfs tmpfs("256k");
  SKIP_WITHOUT(tmpfs);
  struct stat source {}, target {};
  ASSERT_EQ(stat(folder.Path().c_str(), &source), 0);
  ASSERT_EQ(stat(tmpfs.Path().c_str(), &target), 0);
  ASSERT_NE(source.st_dev, target.st_dev);

  WriteJpeg(folder / "a.jpg", 200, 100);
  WriteJpeg(folder / "s/b.jpg", 60, 40);
  const std::string dir = tmpfs / "web/small";
  const Args args{"-y", "-q", "100", "-p", "50", "--keep-tree", "-o", dir, folder.Path()};
  const Outcome first = Run(args);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(DecodedSize(dir + "/a.jpg"), (TDecodedSize{100, 50}));
  EXPECT_EQ(DecodedSize(dir + "/s/b.jpg"), (TDecodedSize{30, 20}));
  EXPECT_EQ(NamesBelow(tmpfs.Path()),
            (std::vector<std::string>{"/web", "/web/small", "/web/small/a.jpg", "/web/small/s", "/web/small/s/b.jpg"}));
}

// A full disk ends the run at the file whose output does not fit, with or
// without --keep-going and with any number of jobs: one message, the
// summary of what was written, exit 1; the outputs before it stay whole,
// the one it would have replaced stays as it was, and nothing of it or of
// the files after it is there, not even a temporary file.
TEST_F(BatchTest, FullDiskStopsTheRunWithOneMessage) {
  TTmpfs tmpfs("256k");
  SKIP_WITHOUT(tmpfs);
  // In the walk's order: a folder's files before its sub-folders'.
  WriteJpeg(folder / "a.jpg", 60, 40);
  // Grain at full quality: far more than the tmpfs holds.
  folder.MakeFolder("s");
  WritePhotoLike(folder / "s/b.jpg", 1200, 900, 255);
  WriteJpeg(folder / "s/t/c.jpg", 60, 40);
  const std::string dir = tmpfs / "out";
  std::filesystem::create_directories(dir);
  test::WriteBytes(dir + "/b.jpg", std::vector<std::uint8_t>{'o', 'l', 'd'});
  const std::string full = "Stream-Schreibfehler (" + SystemErrorText(ENOSPC) + ")";
  for (const Args& how : {Args{"-j", "1"}, Args{"-k", "-j", "3"}}) {
    SCOPED_TRACE(how[0]);
    std::filesystem::remove(dir + "/a.jpg");
    Args args{"-y", "-q", "100", "-o", dir};
    args.insert(args.end(), how.begin(), how.end());
    args.push_back(folder.Path());
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
    std::size_t said = 0;
    for (std::size_t at = outcome.err.find(full); at != std::string::npos; at = outcome.err.find(full, at + 1)) ++said;
    EXPECT_EQ(said, 1u) << outcome.err;
    EXPECT_EQ(outcome.err.substr(0, outcome.err.rfind(" in ") + 4), "quorvel-batch: The disk of the output folder is full (" + full +
                               "): stopped at s/b.jpg after 1 of 3 pictures, 1 picture converted into " + dir +
                               "/ in ")
        << "one message: the summary";
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_EQ(ReadFileBytes(dir + "/b.jpg"), "old");
    EXPECT_EQ(NamesBelow(tmpfs.Path()), (std::vector<std::string>{"/out", "/out/a.jpg", "/out/b.jpg"}));
    EXPECT_EQ(DecodedSize(dir + "/a.jpg"), (TDecodedSize{60, 40}));
  }
}

// An output folder that cannot be written or made is refused before the
// question and before any picture is decoded, as -o onto the folder itself
// is: exit 2, the folder and the system's reason named. Root may write
// anywhere but onto a read-only file system, which it gets here; others a
// folder without write permission.
TEST_F(BatchTest, UnwritableOutputFolderIsRefusedBeforeAnyDecoding) {
  folder.WriteFile("empty.jpg", "");  // would fail at decoding with JPEG-Fehler #42
  WriteJpeg(folder / "a.jpg", 20, 20);
  TTmpfs readOnly("64k", geteuid() == 0 ? MS_RDONLY : 0);
  TempFolder locked;
  std::string place = locked.Path();
  std::string reason = SystemErrorText(EACCES);
  if (geteuid() == 0) {
    SKIP_WITHOUT(readOnly);
    place = readOnly.Path();
    reason = SystemErrorText(EROFS);
  } else {
    ASSERT_EQ(chmod(place.c_str(), 0555), 0);
  }
  const struct {
    std::string output;
    std::string refusal;
  } cases[] = {
      {place, "it cannot be written (" + reason + ")"},
      {place + "/new/deeper", "it cannot be made in " + place + " (" + reason + ")"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Run({"-y", "-o", c.output, folder.Path()});
    EXPECT_EQ(outcome.exitCode, 2) << outcome.err;
    EXPECT_EQ(outcome.err, "quorvel-batch: Refusing to write into " + c.output + "/: " + c.refusal + "\n");
    EXPECT_EQ(outcome.out, "") << "no progress: nothing was decoded";
  }
  chmod(place.c_str(), 0755);
}

}  // namespace
}  // namespace quorvel

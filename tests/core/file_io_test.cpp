#include "core/file_io.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.h"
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
}

TEST(WriteFileReplacing, ReplacesTheFileAndLeavesNothingElse) {
  TempFolder folder;
  folder.WriteFile("out.jpg", "old");
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  WriteFileReplacing(folder / "out.jpg", bytes);
  EXPECT_EQ(test::ReadBytes(folder / "out.jpg"), bytes);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.jpg"});
}

}  // namespace
}  // namespace quorvel

/*
 * Exercises the POSIX file system against real files, links, FIFOs, devices and locks. Each test
 * gets its own temporary directory, which the fixture creates before the test and removes after
 * it, and a fresh file system object. The helpers set up and inspect files through the standard
 * library, so that results are checked by a route other than the code under test. Listing the
 * directory afterwards shows whether a temporary file was left behind or a name was created by
 * mistake.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/posix/posix_devices.h"

namespace warblet {
namespace {

namespace fs = std::filesystem;

class PosixFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "warblet-fs-XXXXXX");
    // mkdtemp writes the name it chose over the X's in place, so the pattern is the directory's
    // path only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return dir_ / name; }
  std::string write(const std::string& name, const std::string& bytes) {
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  }
  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename());
    }
    // Directory iteration has no fixed order; sorting lets tests compare against a literal list.
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string readAll(TuneFile& file) {
    std::string out;
    // A chunk this small forces several reads: nine bytes take three full ones, and a fourth
    // returns 0 and ends the loop.
    uint8_t chunk[3];
    size_t got = 0;
    while ((got = file.read(chunk, sizeof chunk)) > 0) {
      out.append(reinterpret_cast<char*>(chunk), got);
    }
    return out;
  }

  fs::path dir_;
  std::unique_ptr<FileSystem> files_ = makePosixFileSystem();
};

TEST_F(PosixFileSystemTest, SizeOnlyForRegularFiles) {
  write("tune.txt", "4C2 8D2");
  write("empty.txt", "");
  fs::create_directory(path("sub"));
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  fs::create_symlink(path("tune.txt"), path("link"));
  fs::create_symlink(path("gone"), path("dangling"));
  // Links are followed, so "link" has the 7 bytes of its target while "dangling" has no size. An
  // empty file has size 0, which differs from having none. The trailing slash in "tune.txt/" asks
  // for a directory, so stat() fails on it.
  const std::pair<std::string, std::optional<int64_t>> cases[] = {
      {path("tune.txt"), 7},
      {path("empty.txt"), 0},
      {path("link"), 7},
      {path("sub"), std::nullopt},
      {path("fifo"), std::nullopt},
      {path("dangling"), std::nullopt},
      {path("missing"), std::nullopt},
      {path("tune.txt/"), std::nullopt},
      {"/", std::nullopt},
      {"/dev/null", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [name, size] : cases) {
    EXPECT_EQ(files_->fileSize(name), size) << name;
  }
}

TEST_F(PosixFileSystemTest, OpenReadsTheWholeFileAndItsLength) {
  // The explicit count of 9 keeps the zero byte and the x after it; without it the string would
  // stop at 7 bytes.
  const std::string tune = write("tune.txt", std::string("TEMPO=9\0x", 9));
  std::unique_ptr<TuneFile> file = files_->openExclusive(tune);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->length(), 9);
  EXPECT_EQ(readAll(*file), std::string("TEMPO=9\0x", 9));
  file->close();
  file->close();
  uint8_t byte = 0;
  EXPECT_EQ(file->read(&byte, 1), 0U);
}

TEST_F(PosixFileSystemTest, OpenRefusesWhatIsNotAnExistingRegularFile) {
  fs::create_directory(path("sub"));
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);  // must not block either
  // The directory already fails the open for writing; the FIFO and the device are refused by their
  // file type, and the missing and empty names have nothing to open.
  for (const std::string& name : {path("missing"), path("sub"), path("fifo"),
                                  std::string("/dev/null"), std::string()}) {
    EXPECT_EQ(files_->openExclusive(name), nullptr) << name;
  }
  // A file that vanished after its size was read is not created by the open.
  EXPECT_FALSE(fs::exists(path("missing")));
}

TEST_F(PosixFileSystemTest, OpenFailsWhileAnotherHolderHasTheFile) {
  const std::string tune = write("tune.txt", "4C2");
  // An flock lock belongs to the open file description, not to the process, so a second open()
  // here competes with the file system as another program would. A read-only descriptor is enough
  // to take even the exclusive lock.
  const int other = open(tune.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(files_->openExclusive(tune), nullptr);
  // Closing the only descriptor of that description drops its lock, so the next open succeeds.
  close(other);

  std::unique_ptr<TuneFile> first = files_->openExclusive(tune);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(files_->openExclusive(tune), nullptr);
  const int probe = open(tune.c_str(), O_RDONLY | O_CLOEXEC);
  // Even a shared lock is refused, which shows that the tune file holds an exclusive one.
  EXPECT_NE(flock(probe, LOCK_SH | LOCK_NB), 0);
  close(probe);
  first->close();
  // The lock ends with close(), although the tune file object itself still exists.
  EXPECT_NE(files_->openExclusive(tune), nullptr);
}

TEST_F(PosixFileSystemTest, OpenNeedsWriteAccess) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "root may write any file";
  }
  const std::string tune = write("tune.txt", "4C2");
  fs::permissions(tune, fs::perms::owner_read);
  // The owner can still read the file, but openExclusive() asks for read and write access, so the
  // open fails.
  EXPECT_EQ(files_->openExclusive(tune), nullptr);
}

TEST_F(PosixFileSystemTest, ReplaceWritesAllBytesAndLeavesNoTemporary) {
  const std::string target = write("out.wav", "old contents");
  // 0640 differs from the 0600 that mkostemp gives its file, so the mode check below passes only
  // if the old permissions were carried over. chmod() is not subject to the umask.
  chmod(target.c_str(), 0640);
  const std::string bytes("RIFF\0\0\0\0WAVE", 12);
  ASSERT_TRUE(files_->replaceFile(
      target, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(read(target), bytes);
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640U);

  const std::string fresh = path("new.wav");
  // With size 0 the write loop never runs, so the null pointer is not read and the new file is
  // simply empty.
  ASSERT_TRUE(files_->replaceFile(fresh, nullptr, 0));
  EXPECT_EQ(read(fresh), "");
  EXPECT_EQ(entries(), (std::vector<std::string>{"new.wav", "out.wav"}));
}

TEST_F(PosixFileSystemTest, FailedReplaceLeavesEverythingAsItWas) {
  fs::create_directory(path("sub"));
  write("sub/keep", "x");
  const uint8_t byte = 'y';
  EXPECT_FALSE(files_->replaceFile(path("sub"), &byte, 1));
  // The temporary file is made beside the target, so a missing parent directory fails before
  // anything is written.
  EXPECT_FALSE(files_->replaceFile(path("nodir/out.wav"), &byte, 1));
  EXPECT_FALSE(files_->replaceFile("", &byte, 1));
  EXPECT_EQ(entries(), std::vector<std::string>{"sub"});
  EXPECT_EQ(read(path("sub/keep")), "x");
}

// A link stays a link and the file it names gets the bytes; a FIFO or a
// device is written into and never replaced by a regular file.
TEST_F(PosixFileSystemTest, ReplaceKeepsLinksAndWritesIntoWhatIsNoFile) {
  const std::string target = write("target.wav", "old");
  // The link's text is relative and so is resolved from the link's own directory, not from the
  // working directory.
  ASSERT_EQ(symlink("target.wav", path("link.wav").c_str()), 0);
  const std::string bytes = "RIFF";
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  ASSERT_TRUE(files_->replaceFile(path("link.wav"), data, bytes.size()));
  EXPECT_TRUE(fs::is_symlink(path("link.wav")));
  EXPECT_EQ(read(target), bytes);

  ASSERT_EQ(symlink("nothing.wav", path("dangling.wav").c_str()), 0);
  EXPECT_FALSE(files_->replaceFile(path("dangling.wav"), data, bytes.size()));
  EXPECT_TRUE(fs::is_symlink(path("dangling.wav")));

  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  // The reader must exist first: replaceFile() opens the FIFO for writing in blocking mode and
  // would otherwise wait for one. O_NONBLOCK lets this open return before there is a writer.
  const int reader = open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(files_->replaceFile(path("fifo"), data, bytes.size()));
  // Four bytes arrive in eight zeroed ones, so the rest terminates the string built from the array
  // below.
  char received[8] = {};
  EXPECT_EQ(::read(reader, received, sizeof received),
            static_cast<ssize_t>(bytes.size()));
  close(reader);
  EXPECT_TRUE(fs::is_fifo(path("fifo")));
  EXPECT_EQ(std::string(received), bytes);

  EXPECT_TRUE(files_->replaceFile("/dev/null", data, bytes.size()));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(entries(), (std::vector<std::string>{"dangling.wav", "fifo",
                                                 "link.wav", "target.wav"}));
}

TEST_F(PosixFileSystemTest, StandardOutputGetsEveryByte) {
  const std::string out = write("stdout", "");
  // The duplicate keeps the real standard output reachable while descriptor 1 points at the file.
  const int saved = dup(STDOUT_FILENO);
  const int fd = open(out.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  dup2(fd, STDOUT_FILENO);
  // One mebibyte, filled with a pattern that repeats every 256 bytes, so that lost or reordered
  // pieces are likely to show.
  std::string bytes(1 << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(i);
  }
  const bool written = files_->writeStandardOutput(
      reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // Standard output is restored before the result is checked, so that a failure message goes to
  // the real output and not into the file being compared.
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(fd);
  EXPECT_TRUE(written);
  EXPECT_EQ(read(out), bytes);
}

}  // namespace
}  // namespace warblet

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "devices/posix/posix_devices.h"
#include "devices/posix/sync_ahead.h"

namespace warblet {
namespace {

namespace fs = std::filesystem;

class PosixFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "warblet-fs-XXXXXX");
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
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
  std::unique_ptr<FileSystem> files_ = makePosixFileSystem();
};

const uint8_t* bytesOf(const std::string& text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

std::optional<int64_t> sizeOf(FileSystem& files, const std::string& path) {
  const DeviceResult<int64_t> size = files.fileSize(path);
  if (!size) return std::nullopt;
  return *size;
}

// A symbolic link has the size of the file it names; what is no regular
// file has none, whatever it is (tests/contracts has files and folders).
TEST_F(PosixFileSystemTest, SizeOnlyForRegularFiles) {
  write("tune.txt", "4C2 8D2");
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  fs::create_symlink(path("tune.txt"), path("link"));
  fs::create_symlink(path("gone"), path("dangling"));
  const std::pair<std::string, std::optional<int64_t>> cases[] = {
      {path("link"), 7},
      {path("fifo"), std::nullopt},
      {path("dangling"), std::nullopt},
      {path("tune.txt/"), std::nullopt},
      {"/", std::nullopt},
      {"/dev/null", std::nullopt},
  };
  for (const auto& [name, size] : cases) {
    EXPECT_EQ(sizeOf(*files_, name), size) << name;
  }
}

// A path that has no size says why: the system's reason, or what it names
// instead of a file.
TEST_F(PosixFileSystemTest, NoSizeTellsWhy) {
  write("tune.txt", "4C2");
  fs::create_directory(path("sub"));
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  fs::create_symlink(path("gone"), path("dangling"));
  const struct {
    std::string name;
    DeviceFailure kind;
    std::string reason;
  } cases[] = {
      {path("missing"), DeviceFailure::kNotFound, "No such file or directory"},
      {path("dangling"), DeviceFailure::kNotFound, "No such file or directory"},
      {"", DeviceFailure::kNotFound, "No such file or directory"},
      {path("tune.txt/x"), DeviceFailure::kNotFound, "Not a directory"},
      {path("sub"), DeviceFailure::kUnsupported, "it is a directory"},
      {"/dev/null", DeviceFailure::kUnsupported, "it is a device"},
      {path("fifo"), DeviceFailure::kUnsupported, "it is a FIFO"},
  };
  for (const auto& c : cases) {
    const DeviceResult<int64_t> size = files_->fileSize(c.name);
    EXPECT_FALSE(size) << c.name;
    EXPECT_EQ(size.status().kind(), c.kind) << c.name;
    EXPECT_EQ(size.status().reason(), c.reason) << c.name;
  }
}

// A FIFO (whose open must not block either) and a device are no regular
// files (tests/contracts has missing files and folders).
TEST_F(PosixFileSystemTest, OpenRefusesWhatIsNotARegularFile) {
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  for (const std::string& name : {path("fifo"), std::string("/dev/null")}) {
    EXPECT_FALSE(files_->openExclusive(name)) << name;
    EXPECT_FALSE(files_->openForReading(name)) << name;
  }
}

// The hold is an advisory lock that other holders see: another holder's
// lock keeps the exclusive open out, and the open's keeps theirs out until
// it is closed.
TEST_F(PosixFileSystemTest, TheHoldIsALockThatOtherHoldersSee) {
  const std::string tune = write("tune.txt", "4C2");
  const int other = open(tune.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  const DeviceResult<std::unique_ptr<TuneFile>> held =
      files_->openExclusive(tune);
  EXPECT_EQ(held.status().kind(), DeviceFailure::kBusy);
  EXPECT_EQ(held.status().reason(), "Resource temporarily unavailable");
  close(other);

  DeviceResult<std::unique_ptr<TuneFile>> first = files_->openExclusive(tune);
  ASSERT_TRUE(first);
  const int probe = open(tune.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_NE(flock(probe, LOCK_SH | LOCK_NB), 0);
  (*first)->close();
  EXPECT_EQ(flock(probe, LOCK_SH | LOCK_NB), 0);
  close(probe);
}

// Runs `check` in a child process as an ordinary user (nobody, without
// groups) when the test runs as root, so that file permissions apply; as
// itself otherwise. True when the check held.
bool holdsAsOrdinaryUser(const std::function<bool()>& check) {
  const pid_t child = fork();
  if (child == 0) {
    const bool dropped =
        geteuid() != 0 || (setgroups(0, nullptr) == 0 && setgid(65534) == 0 &&
                           setuid(65534) == 0);
    _exit(dropped && check() ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child &&
         WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The tune is only read: a file the user may read but not write opens,
// held exclusively all the same, and is left as it was.
TEST_F(PosixFileSystemTest, OpenNeedsOnlyReadAccess) {
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  const std::string tune = write("read-only.txt", "4C2 8D2");
  const std::string hidden = write("unreadable.txt", "4C2");
  ASSERT_EQ(chmod(tune.c_str(), 0444), 0);
  ASSERT_EQ(chmod(hidden.c_str(), 0200), 0);
  FileSystem& files = *files_;
  EXPECT_TRUE(holdsAsOrdinaryUser([&files, &tune] {
    DeviceResult<std::unique_ptr<TuneFile>> file = files.openExclusive(tune);
    uint8_t bytes[16];
    const DeviceResult<size_t> got =
        file ? (*file)->read(bytes, sizeof bytes) : file.status();
    return got && std::string(bytes, bytes + *got) == "4C2 8D2" &&
           !files.openExclusive(tune);
  }));
  EXPECT_TRUE(holdsAsOrdinaryUser([&files, &hidden] {
    return files.openExclusive(hidden).status().kind() ==
           DeviceFailure::kDenied;
  }));

  // Another process's lock still keeps the ordinary user out.
  const int other = open(tune.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_TRUE(holdsAsOrdinaryUser([&files, &tune] {
    return files.openExclusive(tune).status().kind() == DeviceFailure::kBusy;
  }));
  close(other);
  EXPECT_EQ(read(tune), "4C2 8D2");
  struct stat info {};
  ASSERT_EQ(stat(tune.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0444U);
}

// The replacement keeps the permissions of the file it replaces, whichever
// kind of temporary it was written in.
TEST_F(PosixFileSystemTest, AReplacementKeepsThePermissions) {
  for (const TemporaryFiles kind :
       {TemporaryFiles::kUnnamedWherePossible, TemporaryFiles::kNamedOnly}) {
    const std::string target = write("out.wav", "old contents");
    chmod(target.c_str(), 0640);
    const DeviceStatus replaced =
        makePosixFileSystem(kind)->replaceFile(target, bytesOf("RIFF"), 4);
    ASSERT_TRUE(replaced) << replaced.reason();
    EXPECT_EQ(read(target), "RIFF");
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640U);
    fs::remove(target);
  }
}

// A new OUT gets the permissions of any file the process creates: 0666
// less the umask, whichever kind of temporary it was written in.
TEST_F(PosixFileSystemTest, ANewFileTakesTheUmask) {
  const struct {
    mode_t umask;
    mode_t mode;
  } cases[] = {{077, 0600}, {022, 0644}, {027, 0640}, {0, 0666}, {0277, 0400}};
  const mode_t kept = umask(022);
  for (const TemporaryFiles kind :
       {TemporaryFiles::kUnnamedWherePossible, TemporaryFiles::kNamedOnly}) {
    std::unique_ptr<FileSystem> files = makePosixFileSystem(kind);
    for (const auto& c : cases) {
      const std::string fresh = path("new.wav");
      umask(c.umask);
      const DeviceStatus replaced =
          files->replaceFile(fresh, bytesOf("RIFF"), 4);
      umask(022);
      ASSERT_TRUE(replaced) << replaced.reason();
      struct stat info {};
      ASSERT_EQ(stat(fresh.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, c.mode) << std::oct << c.umask;
      fs::remove(fresh);
    }
  }
  umask(kept);
}

// A link stays a link and the file it names gets the bytes; a FIFO or a
// device is written into and never replaced by a regular file.
TEST_F(PosixFileSystemTest, ReplaceKeepsLinksAndWritesIntoWhatIsNoFile) {
  const std::string target = write("target.wav", "old");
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
  const int reader = open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(files_->replaceFile(path("fifo"), data, bytes.size()));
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

// Written in pieces, a replacement shows nothing until it is committed, in
// an unnamed file where the file system has them and in a hidden one beside
// OUT where it has not; abandoned, it leaves everything as it was.
TEST_F(PosixFileSystemTest, ReplacementShowsNothingBeforeItsCommit) {
  for (const TemporaryFiles kind :
       {TemporaryFiles::kUnnamedWherePossible, TemporaryFiles::kNamedOnly}) {
    const bool unnamed = kind == TemporaryFiles::kUnnamedWherePossible;
    std::unique_ptr<FileSystem> files = makePosixFileSystem(kind);
    for (const bool existing : {true, false}) {
      const std::string out = path("out.wav");
      if (existing) write("out.wav", "old");
      const std::vector<std::string> before = entries();
      for (const bool commit : {false, true}) {
        DeviceResult<std::unique_ptr<ReplacementFile>> begun =
            files->beginReplacement(out);
        ASSERT_TRUE(begun) << begun.status().reason();
        std::unique_ptr<ReplacementFile> replacement = std::move(*begun);
        ASSERT_TRUE(replacement->write(bytesOf("RIFF"), 4));
        ASSERT_TRUE(replacement->write(bytesOf("WAVE"), 4));
        EXPECT_EQ(fs::exists(out), existing);
        if (existing) {
          EXPECT_EQ(read(out), "old");
        }
        EXPECT_EQ(entries().size(), before.size() + (unnamed ? 0 : 1));
        if (commit) {
          const DeviceStatus committed = replacement->commit();
          ASSERT_TRUE(committed) << committed.reason();
          EXPECT_EQ(read(out), "RIFFWAVE");
        }
        replacement.reset();
        if (!commit) {
          EXPECT_EQ(entries(), before) << "abandoned";
          if (existing) {
            EXPECT_EQ(read(out), "old");
          }
        }
      }
      EXPECT_EQ(entries(), std::vector<std::string>{"out.wav"});
      fs::remove(out);
    }
  }
}

// A new file is placed only where nothing stands: what stands there at the
// start (a file, a dangling link) is refused at once, and what comes to
// stand there before the commit makes the commit fail and stays as it is;
// either way no temporary is left, whichever kind.
TEST_F(PosixFileSystemTest, ANewFileNeverReplacesWhatStandsThere) {
  for (const TemporaryFiles kind :
       {TemporaryFiles::kUnnamedWherePossible, TemporaryFiles::kNamedOnly}) {
    std::unique_ptr<FileSystem> files = makePosixFileSystem(kind);
    const std::string out = path("new.wav");
    EXPECT_TRUE(files->writeNewFile(out, bytesOf("RIFF"), 4));
    EXPECT_EQ(read(out), "RIFF");
    const DeviceStatus again = files->writeNewFile(out, bytesOf("WAVE"), 4);
    EXPECT_FALSE(again);
    EXPECT_EQ(again.reason(), "File exists");
    EXPECT_EQ(read(out), "RIFF");
    fs::create_symlink(path("nowhere"), path("dangling.wav"));
    EXPECT_FALSE(files->writeNewFile(path("dangling.wav"), bytesOf("RIFF"), 4));
    EXPECT_FALSE(fs::exists(path("nowhere")));

    const std::string raced = path("raced.wav");
    DeviceResult<std::unique_ptr<ReplacementFile>> begun =
        files->beginNewFile(raced);
    ASSERT_TRUE(begun) << begun.status().reason();
    ASSERT_TRUE((*begun)->write(bytesOf("RIFFWAVE"), 8));
    write("raced.wav", "theirs");
    const DeviceStatus committed = (*begun)->commit();
    EXPECT_FALSE(committed);
    EXPECT_EQ(committed.reason(), "File exists");
    EXPECT_EQ(read(raced), "theirs");
    begun = DeviceStatus::failure(DeviceFailure::kClosed, "");
    EXPECT_EQ(entries(), (std::vector<std::string>{"dangling.wav", "new.wav",
                                                   "raced.wav"}));
    fs::remove_all(dir_);
    fs::create_directory(dir_);
  }
}

// Several steps of background syncing: every byte arrives, in order, and
// an abandoned replacement still leaves nothing, either kind of temporary.
TEST_F(PosixFileSystemTest, LongReplacementsAreWholeOrNothing) {
  constexpr size_t kPiece = size_t{128} << 10;
  constexpr size_t kPieces = 3 * (kSyncAheadStep / kPiece) + 5;
  std::string bytes(kPiece * kPieces + 7, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>((i * 7919) >> 9);
  }
  for (const TemporaryFiles kind :
       {TemporaryFiles::kUnnamedWherePossible, TemporaryFiles::kNamedOnly}) {
    std::unique_ptr<FileSystem> files = makePosixFileSystem(kind);
    const std::string out = write("out.wav", "old");
    for (const bool commit : {false, true}) {
      DeviceResult<std::unique_ptr<ReplacementFile>> begun =
          files->beginReplacement(out);
      ASSERT_TRUE(begun) << begun.status().reason();
      std::unique_ptr<ReplacementFile> replacement = std::move(*begun);
      for (size_t at = 0; at < bytes.size(); at += kPiece) {
        const size_t size = std::min(kPiece, bytes.size() - at);
        ASSERT_TRUE(replacement->write(bytesOf(bytes) + at, size));
      }
      if (commit) {
        const DeviceStatus committed = replacement->commit();
        ASSERT_TRUE(committed) << committed.reason();
      }
      replacement.reset();
      EXPECT_EQ(read(out) == bytes, commit);
      EXPECT_EQ(entries(), std::vector<std::string>{"out.wav"});
    }
    fs::remove(out);
  }
}

TEST_F(PosixFileSystemTest, RefusalsTellTheSystemsReason) {
  fs::create_directory(path("sub"));
  const std::pair<std::string, std::string> cases[] = {
      {path("sub"), "Is a directory"},
      {path("nodir/out.wav"), "No such file or directory"},
      {"", "No such file or directory"},
  };
  for (const auto& [name, reason] : cases) {
    const DeviceResult<std::unique_ptr<ReplacementFile>> refused =
        files_->beginReplacement(name);
    EXPECT_FALSE(refused) << name;
    EXPECT_EQ(refused.status().reason(), reason) << name;
  }
  const DeviceResult<std::unique_ptr<TuneFile>> missing =
      files_->openForReading(path("missing"));
  EXPECT_EQ(missing.status().kind(), DeviceFailure::kNotFound);
  EXPECT_EQ(missing.status().reason(), "No such file or directory");
  const DeviceResult<std::unique_ptr<TuneFile>> directory =
      files_->openForReading(path("sub"));
  EXPECT_EQ(directory.status().kind(), DeviceFailure::kUnsupported);
  EXPECT_EQ(directory.status().reason(), "not a regular file");
  DeviceResult<std::unique_ptr<TuneFile>> closed =
      files_->openForReading(write("tune.txt", "4C2"));
  ASSERT_TRUE(closed);
  (*closed)->close();
  uint8_t byte = 0;
  EXPECT_EQ((*closed)->read(&byte, 1).status().reason(), "Bad file descriptor");

  DeviceResult<std::unique_ptr<ReplacementFile>> full =
      files_->beginReplacement("/dev/full");
  ASSERT_TRUE(full);
  const DeviceStatus written = (*full)->write(bytesOf("RIFF"), 4);
  EXPECT_EQ(written.kind(), DeviceFailure::kFailed);
  EXPECT_EQ(written.reason(), "No space left on device");
  EXPECT_EQ((*full)->commit().reason(), "No space left on device");
}

// A symbolic link and /dev/fd/N of an open descriptor are names of the
// file too, and have its identity; a link that names nothing has none
// (tests/contracts has hard links and other files).
TEST_F(PosixFileSystemTest, IdentitiesFollowLinksAndDescriptors) {
  const std::string tune = write("tune.txt", "4C2");
  fs::create_symlink(tune, path("link.txt"));
  fs::create_symlink(path("gone"), path("dangling.txt"));
  DeviceResult<std::unique_ptr<TuneFile>> opened = files_->openForReading(tune);
  ASSERT_TRUE(opened);
  const std::optional<FileIdentity> identity = (*opened)->identity();
  ASSERT_TRUE(identity.has_value());
  const int fd = ::open(tune.c_str(), O_RDONLY | O_CLOEXEC);
  for (const std::string& name :
       {path("link.txt"), "/dev/fd/" + std::to_string(fd)}) {
    EXPECT_EQ(files_->identityOf(name), identity) << name;
  }
  close(fd);
  EXPECT_EQ(files_->identityOf(path("dangling.txt")), std::nullopt);
}

// A process ended by SIGINT, SIGTERM or SIGHUP while it writes into a
// hidden temporary file removes it first, and still ends by that signal.
TEST_F(PosixFileSystemTest, SignalsRemoveTheHiddenTemporary) {
  write("out.wav", "old");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::unique_ptr<FileSystem> files =
          makePosixFileSystem(TemporaryFiles::kNamedOnly);
      DeviceResult<std::unique_ptr<ReplacementFile>> replacement =
          files->beginReplacement(path("out.wav"));
      const bool begun = replacement &&
                         (*replacement)->write(bytesOf("RIFF"), 4).ok() &&
                         entries().size() == 2;
      if (begun) raise(signal);
      _exit(begun ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
        << "signal " << signal << ", status " << status;
    EXPECT_EQ(entries(), std::vector<std::string>{"out.wav"});
    EXPECT_EQ(read(path("out.wav")), "old");
  }
}

TEST_F(PosixFileSystemTest, StandardOutputGetsEveryByte) {
  const std::string out = write("stdout", "");
  const int saved = dup(STDOUT_FILENO);
  const int fd = open(out.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  dup2(fd, STDOUT_FILENO);
  std::string bytes(1 << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(i);
  }
  const DeviceStatus written = files_->writeStandardOutput(
      reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(fd);
  EXPECT_TRUE(written);
  EXPECT_EQ(read(out), bytes);
}

// Standard input replaced by `fd` while it is read; nothing when the read
// failed, and then the failure in `failure` when given.
std::optional<std::string> readWithStandardInput(
    FileSystem& files, int fd, DeviceStatus* failure = nullptr) {
  const int saved = dup(STDIN_FILENO);
  dup2(fd, STDIN_FILENO);
  std::string bytes;
  const DeviceStatus read = files.readStandardInput(bytes);
  dup2(saved, STDIN_FILENO);
  close(saved);
  if (failure != nullptr) *failure = read;
  if (!read.ok()) return std::nullopt;
  return bytes;
}

std::string patternBytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(i * 7 + i / 251);
  }
  return bytes;
}

// Everything up to the end, in many pieces from a pipe, or the rest of a
// regular file from where its descriptor stands.
TEST_F(PosixFileSystemTest, StandardInputIsReadToItsEnd) {
  const std::string bytes = patternBytes(300 * 1024 + 17);
  int fds[2] = {-1, -1};
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  std::thread writer([&bytes, &fds] {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fds[1], bytes.data() + done,
                                std::min<size_t>(4096, bytes.size() - done));
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fds[1]);
  });
  const std::optional<std::string> piped =
      readWithStandardInput(*files_, fds[0]);
  writer.join();
  close(fds[0]);
  EXPECT_EQ(piped, bytes);

  const std::string tune = write("tune.txt", "TEMPO=9 4C2");
  const int file = open(tune.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(lseek(file, 3, SEEK_SET), 3);
  EXPECT_EQ(readWithStandardInput(*files_, file), "PO=9 4C2");
  close(file);

  const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(readWithStandardInput(*files_, nothing), "");
  close(nothing);
}

// Standard input has an identity when it reads a regular file: that file's.
TEST_F(PosixFileSystemTest, StandardInputFromAFileHasItsIdentity) {
  const std::string tune = write("tune.txt", "4C2");
  const auto identityWith = [this](int fd) {
    const int saved = dup(STDIN_FILENO);
    dup2(fd, STDIN_FILENO);
    const std::optional<FileIdentity> identity =
        files_->standardInputIdentity();
    dup2(saved, STDIN_FILENO);
    close(saved);
    return identity;
  };
  const int file = open(tune.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(file, 0);
  const std::optional<FileIdentity> identity = identityWith(file);
  close(file);
  EXPECT_TRUE(identity.has_value());
  EXPECT_EQ(identity, files_->identityOf(tune));

  int fds[2] = {-1, -1};
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  EXPECT_EQ(identityWith(fds[0]), std::nullopt);
  close(fds[0]);
  close(fds[1]);
  const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(identityWith(nothing), std::nullopt);
  close(nothing);
}

TEST_F(PosixFileSystemTest, StandardInputThatCannotBeReadFails) {
  const int directory = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  DeviceStatus failure;
  EXPECT_EQ(readWithStandardInput(*files_, directory, &failure), std::nullopt);
  EXPECT_EQ(failure.kind(), DeviceFailure::kFailed);
  EXPECT_EQ(failure.reason(), "Is a directory");
  close(directory);
}

}  // namespace
}  // namespace warblet

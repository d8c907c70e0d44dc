// File access behind an interface, so that the run can be driven by an
// in-memory file system in tests. Paths are NativePath: the system's own form
// of the name the user gave, never reinterpreted.
//
// Every call that can fail answers with its own DeviceStatus, or with a
// DeviceResult holding what it gives: the failure's kind and why in the
// system's own words ("Permission denied", "No space left on device"), for
// messages that name the path and the reason. No object keeps a failure for
// later questions; a caller knows which call failed from its answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/device_status.h"
#include "platform/native_path.h"

namespace warblet {

// Which file an open file or a path is, whatever name it was reached by: two
// names (a hard link, a symbolic link, /dev/fd/N) of one file have equal
// identities. On POSIX the device and inode numbers; on Windows the volume
// serial number and the file index. Where the system can tell a file's number
// but not its device (wine's standard handles, made from the descriptors of
// the Unix process that started the program), `deviceKnown` is false.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t file = 0;
  bool deviceKnown = true;
  bool operator==(const FileIdentity& other) const = default;
};

// Whether `a` and `b` may be one file: equal, or of the same file number where
// either device is unknown. Asked before writing over a file, it errs on the
// side of the file.
inline bool mayBeTheSameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.file == b.file &&
         (a.device == b.device || !a.deviceKnown || !b.deviceKnown);
}

// An open tune file. Owned by whoever opened it; close() may be called more
// than once and every later call fails harmlessly.
class TuneFile {
 public:
  virtual ~TuneFile() = default;
  // Reads up to `size` bytes at the current position: the number of bytes
  // read, 0 only at the end of the file, or the failure when the read failed
  // (a failing disk, a network file system gone away; kClosed for a closed
  // file). A failure is never taken for the end.
  virtual DeviceResult<size_t> read(uint8_t* buffer, size_t size) = 0;
  // The file's length in bytes as it was when it was opened.
  virtual int64_t length() = 0;
  virtual void close() = 0;
  // The open file's identity; nothing once it is closed, or where the system
  // cannot tell.
  virtual std::optional<FileIdentity> identity() { return std::nullopt; }
};

// One output being written, in pieces, and then committed: what warblet-wav
// writes its image into. Owned by whoever began it. Destroying it before a
// successful commit() abandons it.
//
// A regular file, or a name not taken yet: nothing is visible at the path
// until commit() succeeds; the path then names exactly the bytes written,
// synced to storage, with the permissions of the file it replaced (a new file
// gets those of any file the process creates). A failed or abandoned
// replacement leaves the path as it was and no file anywhere. On POSIX the
// bytes go to an unnamed file in the path's directory (O_TMPFILE) that
// commit() links in, so that not even SIGKILL leaves anything behind; where
// the file system has no unnamed files, to a hidden named file beside the
// path, which is removed on failure, on abandonment and when the process ends
// by SIGINT, SIGTERM or SIGHUP left at their default action (SIGKILL or a
// crash leaves it). The same holds for the instants between linking the
// unnamed file in under a hidden name and renaming it over an existing file.
// Other systems: a temporary file beside the path, removed on failure and on
// abandonment; what a process killed in the middle leaves behind is said by
// that system's implementation.
//
// Something that is written into as it is (a device, a FIFO, a pipe,
// standard output) gets every piece when write() is called; that cannot be
// taken back, and commit() only reports whether every write arrived.
class ReplacementFile {
 public:
  virtual ~ReplacementFile() = default;
  // Appends `size` bytes. A failure (with the system's reason) when they
  // could not all be written; every later write and the commit then fail
  // with it too, and nothing is replaced.
  virtual DeviceStatus write(const uint8_t* data, size_t size) = 0;
  // Makes the bytes written the whole output. Once only: later writes and
  // commits fail (kClosed, "already committed"). A failure when the output
  // could not be replaced; it is then as it was, and the written bytes are
  // gone.
  virtual DeviceStatus commit() = 0;
  // Says that about `bytes` bytes will be written in all, so that room for
  // them can be made at once. Only a hint: every result stays as it would
  // be without it, and a system with no use for it ignores it.
  virtual void expectSize(uint64_t /*bytes*/) {}
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Size in bytes of the regular file that `path` names. A failure for a
  // path that names nothing (kNotFound, or the kind of the system's error,
  // with the system's reason: "No such file or directory"), and kUnsupported
  // with what the path names instead ("it is a directory", "it is a
  // device", ...) for anything that is not a regular file.
  virtual DeviceResult<int64_t> fileSize(const NativePath& path) = 0;

  // Opens an existing regular file for reading only, held exclusively: fails
  // while another holder has it, and while it is held no other exclusive
  // open succeeds. Never asks for write access (a read-only tune, or one
  // owned by someone else, opens like any other), never blocks and never
  // creates a file. What "exclusively" promises differs by system: on POSIX
  // it is an advisory lock (O_RDONLY with flock(LOCK_EX | LOCK_NB)), so it
  // keeps out only the holders that ask for the same lock, and other
  // programs may still read or write the file; on Windows it is GENERIC_READ
  // with a share mode of none and OPEN_EXISTING, which the system enforces
  // on every other opener. The open file, never null, or the failure:
  // kBusy while another holds the file, kNotFound, kDenied, or the kind of
  // the system's error, with the system's reason; for a path that is no
  // regular file, the system's reason or "not a regular file".
  virtual DeviceResult<std::unique_ptr<TuneFile>> openExclusive(
      const NativePath& path) = 0;

  // Opens an existing regular file for reading only, shared with any other
  // holder; never blocks and never creates a file. Answers as
  // openExclusive() does.
  virtual DeviceResult<std::unique_ptr<TuneFile>> openForReading(
      const NativePath& path) = 0;

  // The identity of whatever `path` names, symbolic links followed; nothing
  // for a path that names nothing (a dangling link among them).
  virtual std::optional<FileIdentity> identityOf(const NativePath& path) = 0;

  // The identity of what standard output is; nothing when it is closed.
  virtual std::optional<FileIdentity> standardOutputIdentity() = 0;

  // Whether standard output is a terminal (a console on Windows), where
  // binary data would garble the screen.
  virtual bool standardOutputIsTerminal() = 0;

  // The identity of the regular file that standard input reads (a tune
  // redirected from a file); nothing for a pipe, a terminal, a device, or
  // when it is closed.
  virtual std::optional<FileIdentity> standardInputIdentity() = 0;

  // Begins replacing `path` (see ReplacementFile). A symbolic link stays: the
  // file it names is replaced. A device, a FIFO or a pipe that `path` names
  // is written into and never replaced. A directory, a link that names
  // nothing and a path in no directory are refused, with the reason.
  // Nothing changes at the path before commit().
  virtual DeviceResult<std::unique_ptr<ReplacementFile>> beginReplacement(
      const NativePath& path) = 0;

  // Begins writing a new file at `path`, as beginReplacement() writes a
  // name not taken yet, except that nothing standing at `path` is ever
  // replaced or written into: a path that names anything (a dangling link
  // too) is refused at once, and the commit fails, leaving the path as it
  // is, when something has come to stand there in the meantime. Where the
  // system cannot place a file without replacing (this default), the path
  // is looked at first and only then replaced, which leaves that moment
  // open.
  virtual DeviceResult<std::unique_ptr<ReplacementFile>> beginNewFile(
      const NativePath& path) {
    if (identityOf(path)) {
      return DeviceStatus::failure(DeviceFailure::kFailed, "File exists");
    }
    return beginReplacement(path);
  }

  // Writes exactly `size` bytes as a new file at `path`, all or nothing,
  // never replacing what stands there (see beginNewFile()).
  DeviceStatus writeNewFile(const NativePath& path, const uint8_t* data,
                            size_t size) {
    return writeWhole(beginNewFile(path), data, size);
  }

  // Begins writing standard output: every piece goes out when it is written.
  virtual DeviceResult<std::unique_ptr<ReplacementFile>>
  beginStandardOutput() = 0;

  // Replaces `path` with exactly `size` bytes at once, all or nothing.
  DeviceStatus replaceFile(const NativePath& path, const uint8_t* data,
                           size_t size) {
    return writeWhole(beginReplacement(path), data, size);
  }

  // Writes all bytes to standard output.
  DeviceStatus writeStandardOutput(const uint8_t* data, size_t size) {
    return writeWhole(beginStandardOutput(), data, size);
  }

  // Reads standard input to its end, appending to `bytes`; the failure when
  // a read failed (what was read before stays in `bytes`).
  virtual DeviceStatus readStandardInput(std::string& bytes) = 0;

 private:
  static DeviceStatus writeWhole(
      DeviceResult<std::unique_ptr<ReplacementFile>> out, const uint8_t* data,
      size_t size) {
    if (!out) return out.status();
    DeviceStatus written = (*out)->write(data, size);
    if (!written.ok()) return written;
    return (*out)->commit();
  }
};

}  // namespace warblet

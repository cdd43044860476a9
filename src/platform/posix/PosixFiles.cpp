// The file primitives on POSIX system calls. Each failure becomes a RunTimeError numbered as the
// classic run time numbers it, with the path concerned in its description.

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "BufferCopy.h"
#include "CopyTrial.h"
#include "Files.h"
#include "HostProcess.h"
#include "OrderedStream.h"
#include "PrintingFile.h"
#include "RunTimeError.h"

namespace tovik {

namespace {

// More open at once than any set needs: 999 pieces, their companions and the merged file.
constexpr rlim_t kMostKeptOpen = 4096;
// copy_file_range moves at most about 2 GiB a call; asking for 1 GiB keeps every call aligned.
constexpr std::int64_t kKernelCopyMax = std::int64_t{1} << 30;

bool ParentExists(const std::string& path) {
  const auto parent = std::filesystem::path(path).parent_path();
  struct stat info {};
  return parent.empty() || (::stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
}

int NumberOf(int error, const std::string& path) {
  switch (error) {
    case ENOENT: return ParentExists(path) ? failure::kFileNotFound : failure::kPathNotFound;
    case ENOTDIR: return failure::kPathNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return failure::kDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return failure::kPermissionDenied;
    case EISDIR:
    case EEXIST:
    case ELOOP:
    case EBUSY: return failure::kPathFileAccess;
    case ENAMETOOLONG:
    case EINVAL: return failure::kBadFileName;
    default: return failure::kDeviceIo;
  }
}

// `doing`, when given, says what failed after the path: kNotRead, kNotWritten, kNotFlushed.
[[noreturn]] void Fail(int error, const std::string& path, std::string_view doing = {}) {
  throw RunTimeError(NumberOf(error, path), path + std::string(doing));
}

off_t Offset(std::int64_t position) { return static_cast<off_t>(position - 1); }

std::int64_t Nanoseconds(const timespec& time) {
  constexpr std::int64_t kPerSecond = 1'000'000'000;
  return static_cast<std::int64_t>(time.tv_sec) * kPerSecond + time.tv_nsec;
}

FileIdentity IdentityFrom(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::int64_t>(info.st_size), Nanoseconds(info.st_mtim),
          Nanoseconds(info.st_ctim)};
}

// Descriptors left to what the process opens besides an operation's files: its libraries, its
// terminal, the threads' and the toolkit's own.
constexpr rlim_t kReservedDescriptors = 64;

class PosixFile : public PrintingFile {
 public:
  PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);  // a failure is already on its way; Close() reports otherwise
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  int Fd() const { return fd_; }
  // The file system that holds the file, looked at once; 0 where the look fails.
  dev_t Device() const {
    if (!device_) {
      struct stat info {};
      device_ = ::fstat(fd_, &info) == 0 ? info.st_dev : 0;
    }
    return *device_;
  }
  const std::string& Path() const { return path_; }

  std::int64_t Length() const override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) Fail(errno, path_);
    return static_cast<std::int64_t>(info.st_size);
  }

  void ReadAt(std::int64_t position, std::span<std::byte> buffer) override {
    if (ReadUpTo(position, buffer) < std::ssize(buffer))
      throw RunTimeError(failure::kDeviceIo, path_ + " ended early");
  }

  std::int64_t ReadUpTo(std::int64_t position, std::span<std::byte> buffer) override {
    auto offset = Offset(position);
    std::int64_t done = 0;
    while (done < std::ssize(buffer)) {
      const auto part = buffer.subspan(static_cast<std::size_t>(done));
      const auto got = ::pread(fd_, part.data(), part.size(), offset);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) Fail(errno, path_, kNotRead);
      if (got == 0) break;
      done += got;
      offset += got;
    }
    return done;
  }

  void WriteAt(std::int64_t position, std::span<const std::byte> buffer) override {
    auto offset = Offset(position);
    while (!buffer.empty()) {
      const auto put = ::pwrite(fd_, buffer.data(), buffer.size(), offset);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) Fail(errno, path_, kNotWritten);
      buffer = buffer.subspan(static_cast<std::size_t>(put));
      offset += put;
    }
  }

  void Flush() override {
    if (::fdatasync(fd_) != 0) Fail(errno, path_, kNotFlushed);
  }

  void StartFlush(std::int64_t position, std::int64_t count) override {
    // Only a start: a failure to write shows again, and is reported, at the fdatasync of Flush.
    ::sync_file_range(fd_, Offset(position), static_cast<off_t>(count), SYNC_FILE_RANGE_WRITE);
  }

  void CutTo(std::int64_t length) override {
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) Fail(errno, path_);
  }

  void Lock() override {
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK)
        throw RunTimeError(failure::kPermissionDenied,
                           path_ + " is in use by another split or merge");
      // Some network and FUSE file systems keep no locks at all; the lock only keeps programs
      // that ask for it apart, so a file there is worked on as it was before locks existed.
      if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) return;
      if (errno != EINTR) Fail(errno, path_);
    }
  }

  FileIdentity Identity() const override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) Fail(errno, path_);
    return IdentityFrom(info);
  }

  void Close() override {
    const int fd = std::exchange(fd_, -1);
    if (fd < 0) return;  // closing a file that is not open does nothing
    if (::close(fd) != 0 && errno != EINTR) Fail(errno, path_);
  }

 private:
  int fd_;
  std::string path_;
  mutable std::optional<dev_t> device_;
};

// Standard input or output: read and written with read() and write(), never at an offset, so that
// a pipe works and a file that the shell opened is written where it stands.
class PosixStream : public OrderedStream {
 public:
  PosixStream(int fd, std::string name) : OrderedStream(std::move(name)), fd_(fd) {}

  // A pipe or a terminal has nothing to flush; a file has.
  void Flush() override {
    if (::fdatasync(fd_) != 0 && errno != EINVAL && errno != EROFS)
      Fail(errno, Name(), kNotFlushed);
  }

  FileIdentity Identity() const override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) Fail(errno, Name());
    auto identity = IdentityFrom(info);
    identity.length = Length();
    return identity;
  }

 protected:
  std::int64_t Read_Some(std::span<std::byte> buffer) override {
    for (;;) {
      Wait_For_Input();
      const auto read = ::read(fd_, buffer.data(), buffer.size());
      if (read >= 0) return read;
      if (errno != EINTR && errno != EAGAIN) Fail(errno, Name(), kNotRead);
    }
  }

  std::int64_t Write_Some(std::span<const std::byte> buffer) override {
    for (;;) {
      const auto put = ::write(fd_, buffer.data(), buffer.size());
      if (put >= 0) return put;
      if (errno != EINTR) Fail(errno, Name(), kNotWritten);
    }
  }

 private:
  // A read would wait for the writer as long as it takes, Ctrl-C or not (the signal's handler
  // lets the read go on); a look every so often lets a request to stop end the wait.
  void Wait_For_Input() const {
    constexpr int kLookMs = 200;
    pollfd wanted{fd_, POLLIN, 0};
    for (;;) {
      const int ready = ::poll(&wanted, 1, kLookMs);
      // Ready, at its end, or failing: the read says which.
      if (ready > 0 || (ready < 0 && errno != EINTR)) return;
      if (Interrupted()) throw RunTimeError(failure::kUserInterrupt, Name());
    }
  }

  int fd_;
};

class PosixFiles;

// A folder held open for PosixFiles, let go when this goes.
class Held_Folder : public Folder_Hold {
 public:
  Held_Folder(PosixFiles& files, std::string path) : files_(files), path_(std::move(path)) {}
  ~Held_Folder() override;
  Held_Folder(const Held_Folder&) = delete;
  Held_Folder& operator=(const Held_Folder&) = delete;

 private:
  PosixFiles& files_;
  std::string path_;
};

class PosixFiles : public Files {
 public:
  File StandardInput() override {
    return std::make_unique<PosixStream>(STDIN_FILENO, "the standard input");
  }
  File StandardOutput() override {
    return std::make_unique<PosixStream>(STDOUT_FILENO, "the standard output");
  }

  std::unique_ptr<Folder_Hold> Hold_Folder(const std::string& path) override {
    if (path.empty() || path.back() != '/') return nullptr;
    const std::lock_guard lock(heldMutex_);
    auto found = held_.find(path);
    if (found == held_.end()) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) return nullptr;
      found = held_.emplace(path, Held{fd, 0}).first;
    }
    ++found->second.holds;
    return std::make_unique<Held_Folder>(*this, path);
  }

  void Let_Go(const std::string& path) {
    const std::lock_guard lock(heldMutex_);
    const auto found = held_.find(path);
    if (found == held_.end() || --found->second.holds > 0) return;
    ::close(found->second.fd);
    held_.erase(found);
  }

  File OpenReadWrite(const std::string& path) override {
    return Open(path, O_RDWR | O_CREAT | O_NOFOLLOW);
  }
  File OpenRead(const std::string& path) override {
    auto file = Open(path, O_RDONLY);
    // The engine reads each source once, front to back.
    ::posix_fadvise(static_cast<PosixFile&>(*file).Fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return file;
  }
  File OpenRegular(const std::string& path) override {
    // O_NONBLOCK opens a pipe without waiting for its writer; the look then refuses it. On a
    // regular file the flag does nothing, and it is taken off again all the same.
    const auto at = Where(path);
    const int fd = ::openat(at.folder, at.Name(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) Fail(errno, path);
    auto file = std::make_unique<PosixFile>(fd, path);
    struct stat info {};
    if (::fstat(fd, &info) != 0) Fail(errno, path);
    if (!S_ISREG(info.st_mode))
      throw RunTimeError(failure::kPathFileAccess, path + " is not a regular file");
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) Fail(errno, path);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return file;
  }
  File OpenNew(const std::string& path) override {
    // O_EXCL fails on whatever has the name, and a link is never followed under it.
    const auto at = Where(path);
    const int fd = ::openat(at.folder, at.Name(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) throw RunTimeError(failure::kFileExists, path);
    if (fd < 0) Fail(errno, path);
    return std::make_unique<PosixFile>(fd, path);
  }

  std::int64_t LengthOf(const std::string& path) override {
    struct stat info {};
    if (!Look(path, info)) Fail(errno, path);
    if (S_ISDIR(info.st_mode)) Fail(EISDIR, path);
    return static_cast<std::int64_t>(info.st_size);
  }

  PathEntry WhatIs(const std::string& path) override {
    struct stat info {};
    if (!Look(path, info)) return {};
    if (S_ISREG(info.st_mode))
      return {PathEntry::Kind::Regular, static_cast<std::int64_t>(info.st_size)};
    return {S_ISDIR(info.st_mode) ? PathEntry::Kind::Folder : PathEntry::Kind::Other, 0};
  }

  std::optional<FileIdentity> IdentityOf(const std::string& path) override {
    struct stat info {};
    if (!Look(path, info) || !S_ISREG(info.st_mode)) return std::nullopt;
    return IdentityFrom(info);
  }

  std::size_t KeepOpenLimit() const override {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
      return kMostKeptOpen;
    return static_cast<std::size_t>(
        std::clamp<rlim_t>(limit.rlim_cur, 2 * kReservedDescriptors, kMostKeptOpen) -
        kReservedDescriptors);
  }

  bool IsLink(const std::string& path) override {
    struct stat info {};
    return Look(path, info, AT_SYMLINK_NOFOLLOW) && S_ISLNK(info.st_mode);
  }

  void Delete(const std::string& path) override {
    const auto at = Where(path);
    if (::unlinkat(at.folder, at.Name(), 0) != 0) Fail(errno, path);
  }

  std::vector<FolderEntry> List(const std::string& path) override {
    // A held folder is read through a descriptor of its own, which the listing then owns.
    const int held = Held_Fd(path);
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(
        held >= 0 ? ::fdopendir(::openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
                  : ::opendir(path.c_str()),
        ::closedir);
    // A missing folder is a missing path, whatever its parent.
    if (!folder) Fail(errno == ENOENT ? ENOTDIR : errno, path);
    std::vector<FolderEntry> entries;
    for (errno = 0; const auto* entry = ::readdir(folder.get()); errno = 0) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..")
        entries.push_back({std::string(name), KindOf(entry->d_type)});
    }
    if (errno != 0) Fail(errno, path);
    return entries;
  }

  void MakeFolder(const std::string& path) override {
    const auto at = Where(path);
    if (::mkdirat(at.folder, at.Name(), 0777) != 0) Fail(errno, path);
  }

  bool SameFile(const std::string& a, const std::string& b) override {
    struct stat first {};
    struct stat second {};
    return Look(a, first) && Look(b, second) && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
  }

  void Rename(const std::string& from, const std::string& to) override {
    const auto source = Where(from);
    const auto target = Where(to);
    if (::renameat(source.folder, source.Name(), target.folder, target.Name()) == 0) return;
    const int error = errno;
    // ENOENT stands for a missing `from` and for a missing folder of `to` alike.
    struct stat info {};
    Fail(error, error == ENOENT && !Look(from, info) ? from : to);
  }

  void FlushFolder(const std::string& path) override {
    const int held = Held_Fd(path);
    const int fd = held >= 0 ? ::fcntl(held, F_DUPFD_CLOEXEC, 0)
                             : ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Fail(errno, path);
    PosixFile folder(fd, path);
    // Some file systems keep no separate record of a folder to flush; their names are written
    // with the files.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) Fail(errno, path, kNotFlushed);
    folder.Close();
  }

  void Copy(OpenFile& from, std::int64_t fromPosition, OpenFile& to, std::int64_t toPosition,
            std::int64_t count) override {
    if (IsStream(from) || IsStream(to)) {
      buffer_.Copy(from, fromPosition, to, toPosition, count, nullptr);
      return;
    }
    // Every other OpenFile this object hands out is a PosixFile.
    auto& source = static_cast<PosixFile&>(from);
    auto& target = static_cast<PosixFile&>(to);
    const dev_t system = target.Device();
    const auto way = Way_Into(system);
    const auto start = std::chrono::steady_clock::now();
    if (way == Copy_Way::Buffer)
      buffer_.Copy(source, fromPosition, target, toPosition, count, nullptr);
    else
      Kernel_Copy(source, fromPosition, target, toPosition, count);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const std::lock_guard lock(trialsMutex_);
    trials_[system].Record(way, count, took.count());
  }

  void CopySeen(OpenFile& from, std::int64_t fromPosition, OpenFile& to, std::int64_t toPosition,
                std::int64_t count, ByteSink& seen) override {
    if (IsStream(from) || IsStream(to)) {
      buffer_.Copy(from, fromPosition, to, toPosition, count, &seen);
      return;
    }
    auto& source = static_cast<PosixFile&>(from);
    auto& target = static_cast<PosixFile&>(to);
    if (Clone(source, fromPosition, target, toPosition, count))
      buffer_.Read(source, fromPosition, count, seen);
    else
      buffer_.Copy(source, fromPosition, target, toPosition, count, &seen);
  }

 private:
  // Where `path` is looked up: in the held folder it names a file of, by its name, or as a whole.
  struct Place {
    int folder;
    std::string name;
    const char* Name() const { return name.c_str(); }
  };
  Place Where(const std::string& path) const {
    const auto slash = path.rfind('/');
    if (slash != std::string::npos && slash + 1 < path.size()) {
      const auto held = Held_Fd(path.substr(0, slash + 1));
      if (held >= 0) return {held, path.substr(slash + 1)};
    }
    return {AT_FDCWD, path};
  }
  // The descriptor of the folder `path` while it is held, or -1.
  int Held_Fd(const std::string& path) const {
    const std::lock_guard lock(heldMutex_);
    const auto found = held_.find(path);
    return found == held_.end() ? -1 : found->second.fd;
  }
  // What `path` names, links followed unless `flags` say otherwise; false with errno set.
  bool Look(const std::string& path, struct stat& info, int flags = 0) const {
    const auto at = Where(path);
    return ::fstatat(at.folder, at.Name(), &info, flags) == 0;
  }

  File Open(const std::string& path, int flags) const {
    const auto at = Where(path);
    const int fd = ::openat(at.folder, at.Name(), flags | O_CLOEXEC, 0666);
    if (fd < 0) Fail(errno, path);
    auto file = std::make_unique<PosixFile>(fd, path);
    // open() lets a folder be opened for reading; only files are opened here. Opening one for
    // writing already fails with EISDIR, so only a read-only open pays for the extra look (a
    // split or merge of hundreds of pieces opens one file for writing per piece).
    struct stat info {};
    if ((flags & O_ACCMODE) == O_RDONLY && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
      Fail(EISDIR, path);
    return file;
  }

  // A stream is read and written in order, where the kernel's copies and clones work at offsets.
  static bool IsStream(const OpenFile& file) { return dynamic_cast<const OrderedStream*>(&file); }

  static FolderEntry::Kind KindOf(unsigned char type) {
    using Kind = FolderEntry::Kind;
    switch (type) {
      case DT_REG: return Kind::Regular;
      case DT_DIR: return Kind::Folder;
      case DT_LNK: return Kind::Link;
      case DT_UNKNOWN: return Kind::Unknown;
      default: return Kind::Other;
    }
  }

  // The way the next copy into the file system `system` goes, as its trial stands.
  Copy_Way Way_Into(dev_t system) {
    const std::lock_guard lock(trialsMutex_);
    return trials_[system].Next();
  }

  // Copies by copy_file_range, which shares extents, copies on the server or moves the pages in
  // the kernel, as the file systems can.
  void Kernel_Copy(PosixFile& source, std::int64_t fromPosition, PosixFile& target,
                   std::int64_t toPosition, std::int64_t count) {
    off_t in = Offset(fromPosition);
    off_t out = Offset(toPosition);
    while (count > 0) {
      const auto want = static_cast<std::size_t>(std::min(count, kKernelCopyMax));
      const auto moved = ::copy_file_range(source.Fd(), &in, target.Fd(), &out, want, 0);
      if (moved > 0) {
        count -= moved;
      } else if (moved == 0) {
        throw RunTimeError(failure::kDeviceIo, source.Path() + " ended early");
      } else if (errno != EINTR) {
        // An I/O error may be the source's or the target's: the copy through the buffer goes on
        // from where the kernel stopped and names the file that fails, and how.
        if (!KernelCannotCopy(errno) && errno != EIO) Fail(errno, target.Path(), kNotWritten);
        buffer_.Copy(source, in + 1, target, out + 1, count, nullptr);
        return;
      }
    }
  }

  // copy_file_range refuses these file pairs (other file systems, special files, old kernels).
  static bool KernelCannotCopy(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
           error == EBADF;
  }

  // Shares the range's extents between the two files where the file system can; false, with
  // nothing changed, where it cannot (no clones, another file system, a range off the blocks).
  static bool Clone(PosixFile& from, std::int64_t fromPosition, PosixFile& to,
                    std::int64_t toPosition, std::int64_t count) {
    file_clone_range range{};
    range.src_fd = from.Fd();
    range.src_offset = static_cast<std::uint64_t>(Offset(fromPosition));
    range.src_length = static_cast<std::uint64_t>(count);
    range.dest_offset = static_cast<std::uint64_t>(Offset(toPosition));
    return ::ioctl(to.Fd(), FICLONERANGE, &range) == 0;
  }

  BufferCopy buffer_;
  struct Held {
    int fd;
    int holds;
  };
  // By the folder's path, ending in "/"; the threads of an operation look names up at once.
  mutable std::mutex heldMutex_;
  std::map<std::string, Held> held_;
  // By file system, how each way of copying into it went, until the faster is chosen.
  std::mutex trialsMutex_;
  std::map<dev_t, Copy_Trial> trials_;
};

Held_Folder::~Held_Folder() { files_.Let_Go(path_); }

}  // namespace

std::unique_ptr<Files> MakeSystemFiles() { return std::make_unique<PosixFiles>(); }

}  // namespace tovik

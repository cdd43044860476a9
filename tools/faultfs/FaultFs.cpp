#include "FaultFs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace tovik::faultfs {

namespace {

// No name, attribute or missing name is kept by the kernel: it asks for each one every time a
// program looks, as it does of a network share that caches nothing, so that --delay-lookup is paid
// and counted for every name a program looks up.
constexpr double kNoCaching = 0.0;

FaultFs& Of(fuse_req_t req) { return *static_cast<FaultFs*>(fuse_req_userdata(req)); }

FaultFs& Counted(fuse_req_t req, Request request) {
  auto& fs = Of(req);
  fs.counts.Add(request);
  return fs;
}

int HandleOf(const fuse_file_info* fi) { return static_cast<int>(fi->fh); }

// The file an O_PATH descriptor names, as a path that opens it again.
std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// 0 for a call that returned 0, else the errno it left.
int ErrorOf(int result) { return result == 0 ? 0 : errno; }

// Answers with `error`, or with success for 0.
void Reply(fuse_req_t req, int error) { fuse_reply_err(req, error); }

// The entry of `name` in `parent`, for the kernel to keep no longer than it answers with it.
int Entered(FaultFs& fs, fuse_ino_t parent, const char* name, fuse_entry_param& entry) {
  const int error = fs.inodes.Enter(parent, name, entry);
  entry.entry_timeout = entry.attr_timeout = kNoCaching;
  return error;
}

// A missing name is answered with ENOENT rather than a cached negative entry.
void ReplyEntry(fuse_req_t req, FaultFs& fs, fuse_ino_t parent, const char* name) {
  fuse_entry_param entry{};
  if (const int error = Entered(fs, parent, name, entry); error != 0) return Reply(req, error);
  if (fuse_reply_entry(req, &entry) != 0) fs.inodes.Forget(entry.ino, 1);
}

void ReplyAttributes(fuse_req_t req, int fd) {
  struct stat info {};
  if (const int error = StatOf(fd, info); error != 0) return Reply(req, error);
  fuse_reply_attr(req, &info, kNoCaching);
}

// Every read and write of the file reaches the file system with the program's own position and
// length, neither served from nor gathered in the page cache: a fault hits exactly the bytes it
// names (through the cache, read-ahead would reach a bad range from the bytes before it), and the
// counts are the program's own calls.
void Uncached(fuse_file_info* fi) { fi->direct_io = 1; }

void ReplyOpen(fuse_req_t req, Fd file, fuse_file_info* fi) {
  fi->fh = static_cast<std::uint64_t>(file.Get());
  if (fuse_reply_open(req, fi) == 0) file.Release();
}

bool Faulty(FaultFs& fs, const std::vector<Range>& ranges, fuse_ino_t ino, off_t offset,
            std::int64_t count) {
  return !ranges.empty() && Touches(ranges, fs.inodes.NameOf(ino), offset, count);
}

bool Faulty(FaultFs& fs, const std::vector<std::string>& names, fuse_ino_t ino) {
  return !names.empty() && Names(names, fs.inodes.NameOf(ino));
}

// Reads until `bytes` is full or the file ends: the bytes read, or -1.
ssize_t ReadAll(int fd, std::vector<char>& bytes, off_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto got =
        ::pread(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

void Init(void* /*userdata*/, fuse_conn_info* conn) {
  // A truncation on open arrives as a setattr, where the disk counts it; a listing carries names
  // alone, so that looking at each entry is a lookup of its own; writes arrive as the program
  // makes them.
  conn->want &= ~static_cast<unsigned>(FUSE_CAP_ATOMIC_O_TRUNC | FUSE_CAP_READDIRPLUS |
                                       FUSE_CAP_WRITEBACK_CACHE);
}

void Lookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
  auto& fs = Counted(req, Request::Lookup);
  std::this_thread::sleep_for(fs.options.lookupDelay);  // the round trip to the server
  ReplyEntry(req, fs, parent, name);
}

void Forget(fuse_req_t req, fuse_ino_t ino, std::uint64_t count) {
  Counted(req, Request::Forget).inodes.Forget(ino, count);
  fuse_reply_none(req);
}

void ForgetMany(fuse_req_t req, std::size_t count, fuse_forget_data* forgets) {
  auto& fs = Of(req);
  fs.counts.Add(Request::Forget, count);
  for (std::size_t i = 0; i < count; ++i) fs.inodes.Forget(forgets[i].ino, forgets[i].nlookup);
  fuse_reply_none(req);
}

void GetAttributes(fuse_req_t req, fuse_ino_t ino, fuse_file_info* /*fi*/) {
  ReplyAttributes(req, Counted(req, Request::Getattr).inodes.Descriptor(ino));
}

int ChangeMode(int fd, const struct stat& attr, const fuse_file_info* fi) {
  return ErrorOf(fi != nullptr ? ::fchmod(HandleOf(fi), attr.st_mode)
                               : ::chmod(ProcPath(fd).c_str(), attr.st_mode));
}

int ChangeOwner(int fd, const struct stat& attr, int toSet) {
  const auto uid = (toSet & FUSE_SET_ATTR_UID) != 0 ? attr.st_uid : static_cast<uid_t>(-1);
  const auto gid = (toSet & FUSE_SET_ATTR_GID) != 0 ? attr.st_gid : static_cast<gid_t>(-1);
  return ErrorOf(::fchownat(fd, "", uid, gid, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW));
}

int ChangeLength(FaultFs& fs, int fd, off_t length, const fuse_file_info* fi) {
  return ErrorOf(fs.space.Resize(fd, length, [&] {
    return fi != nullptr ? ::ftruncate(HandleOf(fi), length)
                         : ::truncate(ProcPath(fd).c_str(), length);
  }));
}

timespec TimeOf(int toSet, int given, int now, const timespec& value) {
  if ((toSet & now) != 0) return {0, UTIME_NOW};
  if ((toSet & given) != 0) return value;
  return {0, UTIME_OMIT};
}

int ChangeTimes(int fd, const struct stat& attr, int toSet, const fuse_file_info* fi) {
  const timespec times[2] = {
      TimeOf(toSet, FUSE_SET_ATTR_ATIME, FUSE_SET_ATTR_ATIME_NOW, attr.st_atim),
      TimeOf(toSet, FUSE_SET_ATTR_MTIME, FUSE_SET_ATTR_MTIME_NOW, attr.st_mtim)};
  return ErrorOf(fi != nullptr ? ::futimens(HandleOf(fi), times)
                               : ::utimensat(fd, "", times, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW));
}

int ChangeAttributes(FaultFs& fs, int fd, const struct stat& attr, int toSet,
                     const fuse_file_info* fi) {
  int error = 0;
  if ((toSet & FUSE_SET_ATTR_MODE) != 0) error = ChangeMode(fd, attr, fi);
  if (error == 0 && (toSet & (FUSE_SET_ATTR_UID | FUSE_SET_ATTR_GID)) != 0)
    error = ChangeOwner(fd, attr, toSet);
  if (error == 0 && (toSet & FUSE_SET_ATTR_SIZE) != 0)
    error = ChangeLength(fs, fd, attr.st_size, fi);
  constexpr int kTimes =
      FUSE_SET_ATTR_ATIME | FUSE_SET_ATTR_MTIME | FUSE_SET_ATTR_ATIME_NOW | FUSE_SET_ATTR_MTIME_NOW;
  if (error == 0 && (toSet & kTimes) != 0) error = ChangeTimes(fd, attr, toSet, fi);
  return error;
}

void SetAttributes(fuse_req_t req, fuse_ino_t ino, struct stat* attr, int toSet,
                   fuse_file_info* fi) {
  auto& fs = Counted(req, Request::Setattr);
  const int fd = fs.inodes.Descriptor(ino);
  if (const int error = ChangeAttributes(fs, fd, *attr, toSet, fi); error != 0)
    return Reply(req, error);
  ReplyAttributes(req, fd);
}

void ReadLink(fuse_req_t req, fuse_ino_t ino) {
  const int fd = Counted(req, Request::Readlink).inodes.Descriptor(ino);
  std::vector<char> target(PATH_MAX + 1);
  const auto length = ::readlinkat(fd, "", target.data(), target.size() - 1);
  if (length < 0) return Reply(req, errno);
  target[static_cast<std::size_t>(length)] = '\0';
  fuse_reply_readlink(req, target.data());
}

void MakeFolder(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode) {
  auto& fs = Counted(req, Request::Mkdir);
  if (::mkdirat(fs.inodes.Descriptor(parent), name, mode) != 0) return Reply(req, errno);
  ReplyEntry(req, fs, parent, name);
}

void MakeLink(fuse_req_t req, const char* target, fuse_ino_t parent, const char* name) {
  auto& fs = Counted(req, Request::Symlink);
  if (::symlinkat(target, fs.inodes.Descriptor(parent), name) != 0) return Reply(req, errno);
  ReplyEntry(req, fs, parent, name);
}

void Unlink(fuse_req_t req, fuse_ino_t parent, const char* name) {
  auto& fs = Counted(req, Request::Unlink);
  const int folder = fs.inodes.Descriptor(parent);
  Reply(req, ErrorOf(fs.space.Remove(folder, name, [&] { return ::unlinkat(folder, name, 0); })));
}

void RemoveFolder(fuse_req_t req, fuse_ino_t parent, const char* name) {
  auto& fs = Counted(req, Request::Rmdir);
  Reply(req, ErrorOf(::unlinkat(fs.inodes.Descriptor(parent), name, AT_REMOVEDIR)));
}

void Rename(fuse_req_t req, fuse_ino_t parent, const char* name, fuse_ino_t newParent,
            const char* newName, unsigned int flags) {
  auto& fs = Counted(req, Request::Rename);
  const int from = fs.inodes.Descriptor(parent);
  const int to = fs.inodes.Descriptor(newParent);
  const auto move = [&] { return ::renameat2(from, name, to, newName, flags); };
  // An exchange keeps both files; any other rename may take the place of a file.
  const int result = (flags & RENAME_EXCHANGE) != 0 ? move() : fs.space.Remove(to, newName, move);
  if (result != 0) return Reply(req, errno);
  fs.inodes.Named(from, name);
  fs.inodes.Named(to, newName);
  Reply(req, 0);
}

void Open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  auto& fs = Counted(req, Request::Open);
  // The kernel has followed the path's links already; O_NOFOLLOW would refuse the /proc link.
  Fd file(::open(ProcPath(fs.inodes.Descriptor(ino)).c_str(), fi->flags & ~O_NOFOLLOW));
  if (!file.Valid()) return Reply(req, errno);
  Uncached(fi);
  ReplyOpen(req, std::move(file), fi);
}

void Create(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode, fuse_file_info* fi) {
  auto& fs = Counted(req, Request::Create);
  // The flags as the program gave them, O_EXCL among them: a name made meanwhile is refused.
  Fd file(::openat(fs.inodes.Descriptor(parent), name, fi->flags | O_CREAT, mode));
  if (!file.Valid()) return Reply(req, errno);
  fuse_entry_param entry{};
  if (const int error = Entered(fs, parent, name, entry); error != 0) return Reply(req, error);
  Uncached(fi);
  fi->fh = static_cast<std::uint64_t>(file.Get());
  if (fuse_reply_create(req, &entry, fi) == 0)
    file.Release();
  else
    fs.inodes.Forget(entry.ino, 1);
}

void Read(fuse_req_t req, fuse_ino_t ino, std::size_t size, off_t offset, fuse_file_info* fi) {
  auto& fs = Counted(req, Request::Read);
  std::vector<char> bytes(size);
  const auto got = ReadAll(HandleOf(fi), bytes, offset);
  if (got < 0) return Reply(req, errno);
  // Only the bytes the file has can be on a bad sector.
  if (Faulty(fs, fs.options.readErrors, ino, offset, got)) return Reply(req, EIO);
  fuse_reply_buf(req, bytes.data(), static_cast<std::size_t>(got));
}

void Write(fuse_req_t req, fuse_ino_t ino, const char* bytes, std::size_t size, off_t offset,
           fuse_file_info* fi) {
  auto& fs = Counted(req, Request::Write);
  if (Faulty(fs, fs.options.writeErrors, ino, offset, static_cast<std::int64_t>(size)))
    return Reply(req, EIO);
  const auto put = fs.space.Write(HandleOf(fi), {bytes, size}, offset);
  if (put < 0) return Reply(req, errno);
  fuse_reply_write(req, static_cast<std::size_t>(put));
}

void Flush(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  auto& fs = Counted(req, Request::Flush);
  if (Faulty(fs, fs.options.closeErrors, ino)) return Reply(req, EIO);
  // Closing a copy hands on what the backing file system says at a close (NFS says much), while
  // the file stays open until its release.
  Reply(req, ErrorOf(::close(::dup(HandleOf(fi)))));
}

void Release(fuse_req_t req, fuse_ino_t /*ino*/, fuse_file_info* fi) {
  Counted(req, Request::Release);
  ::close(HandleOf(fi));
  Reply(req, 0);
}

int Sync(FaultFs& fs, fuse_ino_t ino, int datasync, const fuse_file_info* fi) {
  if (Faulty(fs, fs.options.fsyncErrors, ino)) return EIO;
  return ErrorOf(datasync != 0 ? ::fdatasync(HandleOf(fi)) : ::fsync(HandleOf(fi)));
}

void Fsync(fuse_req_t req, fuse_ino_t ino, int datasync, fuse_file_info* fi) {
  Reply(req, Sync(Counted(req, Request::Fsync), ino, datasync, fi));
}

void OpenFolder(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  auto& fs = Counted(req, Request::Opendir);
  Fd folder(::open(ProcPath(fs.inodes.Descriptor(ino)).c_str(), O_RDONLY | O_DIRECTORY));
  if (!folder.Valid()) return Reply(req, errno);
  ReplyOpen(req, std::move(folder), fi);
}

// The entries from `offset` on, as many as fit in `size` bytes, the backing folder's own
// positions handing on where the next call starts.
void ReadFolder(fuse_req_t req, fuse_ino_t /*ino*/, std::size_t size, off_t offset,
                fuse_file_info* fi) {
  Counted(req, Request::Readdir);
  const int folder = HandleOf(fi);
  std::vector<char> listed(size);
  if (::lseek(folder, offset, SEEK_SET) < 0) return Reply(req, errno);
  const auto got = ::getdents64(folder, listed.data(), listed.size());
  if (got < 0) return Reply(req, errno);
  std::vector<char> reply(size);
  std::size_t used = 0;
  for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
    const auto* entry = reinterpret_cast<const dirent64*>(listed.data() + at);
    struct stat info {};
    info.st_ino = entry->d_ino;
    info.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
    const auto needs = fuse_add_direntry(req, reply.data() + used, size - used, entry->d_name,
                                         &info, entry->d_off);
    if (needs > size - used) break;
    used += needs;
    at += entry->d_reclen;
  }
  fuse_reply_buf(req, reply.data(), used);
}

void ReleaseFolder(fuse_req_t req, fuse_ino_t /*ino*/, fuse_file_info* fi) {
  Counted(req, Request::Releasedir);
  ::close(HandleOf(fi));
  Reply(req, 0);
}

void FsyncFolder(fuse_req_t req, fuse_ino_t ino, int datasync, fuse_file_info* fi) {
  Reply(req, Sync(Counted(req, Request::Fsyncdir), ino, datasync, fi));
}

void Statfs(fuse_req_t req, fuse_ino_t ino) {
  auto& fs = Counted(req, Request::Statfs);
  struct statvfs figures {};
  if (::fstatvfs(fs.inodes.Descriptor(ino), &figures) != 0) return Reply(req, errno);
  fs.space.Show(figures);
  fuse_reply_statfs(req, &figures);
}

fuse_lowlevel_ops MadeOperations() {
  fuse_lowlevel_ops operations{};
  operations.init = Init;
  operations.lookup = Lookup;
  operations.forget = Forget;
  operations.getattr = GetAttributes;
  operations.setattr = SetAttributes;
  operations.readlink = ReadLink;
  operations.mkdir = MakeFolder;
  operations.unlink = Unlink;
  operations.rmdir = RemoveFolder;
  operations.symlink = MakeLink;
  operations.rename = Rename;
  operations.open = Open;
  operations.read = Read;
  operations.write = Write;
  operations.flush = Flush;
  operations.release = Release;
  operations.fsync = Fsync;
  operations.opendir = OpenFolder;
  operations.readdir = ReadFolder;
  operations.releasedir = ReleaseFolder;
  operations.fsyncdir = FsyncFolder;
  operations.statfs = Statfs;
  operations.create = Create;
  operations.forget_multi = ForgetMany;
  return operations;
}

}  // namespace

const fuse_lowlevel_ops& Operations() {
  static const auto operations = MadeOperations();
  return operations;
}

}  // namespace tovik::faultfs

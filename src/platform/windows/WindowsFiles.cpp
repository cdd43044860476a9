// The file primitives on Win32's wide calls. Names arrive in UTF-8 and reach Win32 in the
// extended form (\\?\), so that long paths work and a name means exactly what it says. Each
// failure becomes a RunTimeError numbered as the classic run time numbers it, with the path
// concerned, as the program named it, in its description.

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "BufferCopy.h"
#include "Files.h"
#include "OrderedStream.h"
#include "PrintingFile.h"
#include "RunTimeError.h"
#include "WidePaths.h"

namespace tovik {

namespace {

using windows::Win32Path;

// Block cloning, which ReFS and Dev Drives offer; MinGW-w64's headers do not name it yet.
constexpr DWORD kDuplicateExtentsToFile = 0x00098344;
constexpr DWORD kSupportsBlockRefcounting = 0x08000000;
// A user's or a volume's quota used up, which MinGW-w64's headers do not name either.
constexpr DWORD kDiskQuotaExceeded = 1295;
struct DuplicateExtentsData {
  HANDLE fileHandle;
  LARGE_INTEGER sourceFileOffset;
  LARGE_INTEGER targetFileOffset;
  LARGE_INTEGER byteCount;
};

// Readers let every other program read, write and delete: a reader stops nobody. A writer lets
// others read and delete but refuses a second writer, so that two programs never write one file.
constexpr DWORD kReaderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kWriterSharing = FILE_SHARE_READ | FILE_SHARE_DELETE;
// The advisory lock: one byte far past the end of any file, so that it keeps apart only the
// programs that ask for it, as flock does on POSIX hosts, and never a reader of the data.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kLockOffsetLow = 0xFFFFFFF0;
// ReadFile and WriteFile count in DWORDs; 1 GiB a call keeps each one well within it.
constexpr std::size_t kMostPerCall = std::size_t{1} << 30;

DWORD Attributes(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()); }

bool IsFolder(const std::string& path) {
  try {
    const auto attributes = Attributes(Win32Path(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  } catch (const RunTimeError&) {
    return false;
  }
}

bool ParentExists(const std::string& path) {
  const auto parent = windows::ParentOf(path);
  return parent.empty() || IsFolder(parent);
}

int NumberOf(DWORD error, const std::string& path) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return ParentExists(path) ? failure::kFileNotFound : failure::kPathNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY: return failure::kPathNotFound;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kDiskQuotaExceeded:
    case ERROR_FILE_TOO_LARGE: return failure::kDiskFull;
    // Win32 refuses a folder opened, deleted or renamed onto as a file with "access denied".
    case ERROR_ACCESS_DENIED:
      return IsFolder(path) ? failure::kPathFileAccess : failure::kPermissionDenied;
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED: return failure::kPermissionDenied;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
    case ERROR_CANT_RESOLVE_FILENAME:
    case ERROR_BUSY: return failure::kPathFileAccess;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_PARAMETER: return failure::kBadFileName;
    default: return failure::kDeviceIo;
  }
}

// `doing`, when given, says what failed after the path: kNotRead, kNotWritten, kNotFlushed.
[[noreturn]] void Fail(DWORD error, const std::string& path, std::string_view doing = {}) {
  throw RunTimeError(NumberOf(error, path), path + std::string(doing));
}

[[noreturn]] void FailLast(const std::string& path, std::string_view doing = {}) {
  Fail(::GetLastError(), path, doing);
}

// A byte position of the callers (1-based) as Win32's offset of an OVERLAPPED read or write.
OVERLAPPED At(std::int64_t position) {
  OVERLAPPED at{};
  const auto offset = static_cast<std::uint64_t>(position - 1);
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFU);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

LARGE_INTEGER Large(std::int64_t value) {
  LARGE_INTEGER large{};
  large.QuadPart = value;
  return large;
}

// 100-nanosecond ticks since 1601 as nanoseconds since 1970, the epoch of the POSIX hosts.
std::int64_t Ticks(std::int64_t ticks) {
  constexpr std::int64_t kTicksTo1970 = 116444736000000000;
  return (ticks - kTicksTo1970) * 100;
}

std::int64_t Nanoseconds(FILETIME time) {
  return Ticks((static_cast<std::int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

BY_HANDLE_FILE_INFORMATION InformationOf(HANDLE handle, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (::GetFileInformationByHandle(handle, &information) == 0) FailLast(path);
  return information;
}

// The volume and the file's number on it: the 128-bit id where the volume has one (ReFS uses all
// of it, NTFS the low half), folded into 64 bits; the 64-bit index elsewhere (FAT, some shares).
std::pair<std::uint64_t, std::uint64_t> NumberOf(HANDLE handle,
                                                 const BY_HANDLE_FILE_INFORMATION& information) {
  FILE_ID_INFO id{};
  if (::GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id) != 0) {
    std::uint64_t halves[2] = {};
    std::copy_n(id.FileId.Identifier, sizeof halves, reinterpret_cast<BYTE*>(halves));
    return {id.VolumeSerialNumber, halves[0] ^ halves[1]};
  }
  return {
      information.dwVolumeSerialNumber,
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

// What the file open at `handle` is. The change time is NTFS's and ReFS's own; FAT keeps none,
// and gives 0.
FileIdentity IdentityFrom(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& information,
                          const std::string& path) {
  FILE_BASIC_INFO basic{};
  if (::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) == 0)
    FailLast(path);
  const auto [device, file] = NumberOf(handle, information);
  return {device, file,
          (static_cast<std::int64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow,
          Nanoseconds(information.ftLastWriteTime),
          basic.ChangeTime.QuadPart == 0 ? 0 : Ticks(basic.ChangeTime.QuadPart)};
}

// True when the entry open at `handle` redirects to another (a symbolic link, a junction): a
// reparse point whose tag is a name surrogate. Other reparse points (deduplicated or cloud files)
// are files of their own.
bool Redirects(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) == 0)
    return false;
  return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         IsReparseTagNameSurrogate(tag.ReparseTag);
}

// An open handle, closed when it goes.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (Valid()) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

// A handle that only reads what a path names, following links, for folders as for files;
// `flags` FILE_FLAG_OPEN_REPARSE_POINT looks at a link itself.
HANDLE LookAt(const std::wstring& path, DWORD flags = 0) {
  return ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kReaderSharing, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

class WindowsFile : public PrintingFile {
 public:
  WindowsFile(HANDLE handle, std::string path, bool writes)
      : handle_(handle), path_(std::move(path)), writes_(writes) {}
  ~WindowsFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);  // Close() reports otherwise
  }
  WindowsFile(const WindowsFile&) = delete;
  WindowsFile& operator=(const WindowsFile&) = delete;

  HANDLE Native() const { return handle_; }
  const std::string& Path() const { return path_; }

  std::int64_t Length() const override {
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(handle_, &size) == 0) FailLast(path_);
    return size.QuadPart;
  }

  void ReadAt(std::int64_t position, std::span<std::byte> buffer) override {
    if (ReadUpTo(position, buffer) < std::ssize(buffer))
      throw RunTimeError(failure::kDeviceIo, path_ + " ended early");
  }

  std::int64_t ReadUpTo(std::int64_t position, std::span<std::byte> buffer) override {
    std::int64_t done = 0;
    while (done < std::ssize(buffer)) {
      auto at = At(position + done);
      DWORD got = 0;
      const auto part = buffer.subspan(static_cast<std::size_t>(done));
      const auto want = static_cast<DWORD>(std::min(part.size(), kMostPerCall));
      if (::ReadFile(handle_, part.data(), want, &got, &at) == 0) {
        const auto error = ::GetLastError();
        if (error != ERROR_HANDLE_EOF) Fail(error, path_, kNotRead);
        got = 0;
      }
      if (got == 0) break;
      done += got;
    }
    return done;
  }

  void WriteAt(std::int64_t position, std::span<const std::byte> buffer) override {
    while (!buffer.empty()) {
      auto at = At(position);
      DWORD put = 0;
      const auto want = static_cast<DWORD>(std::min(buffer.size(), kMostPerCall));
      if (::WriteFile(handle_, buffer.data(), want, &put, &at) == 0) FailLast(path_, kNotWritten);
      buffer = buffer.subspan(put);
      position += put;
    }
  }

  void Flush() override {
    if (writes_) {
      if (::FlushFileBuffers(handle_) == 0) FailLast(path_, kNotFlushed);
      return;
    }
    // FlushFileBuffers asks for a handle that may write; the file's cached data is flushed
    // whichever handle wrote it.
    const Handle writer(::ReOpenFile(handle_, GENERIC_WRITE, kReaderSharing, 0));
    if (!writer.Valid() || ::FlushFileBuffers(writer.Get()) == 0) FailLast(path_, kNotFlushed);
  }

  // Without the file pointer, which reads and writes at their own positions share.
  void CutTo(std::int64_t length) override {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile = Large(length);
    if (::SetFileInformationByHandle(handle_, FileEndOfFileInfo, &end, sizeof end) == 0)
      FailLast(path_);
  }

  void Lock() override {
    OVERLAPPED at{};
    at.Offset = kLockOffsetLow;
    at.OffsetHigh = kLockOffsetHigh;
    if (::LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) !=
        0)
      return;
    const auto error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
      throw RunTimeError(failure::kPermissionDenied,
                         path_ + " is in use by another split or merge");
    // Some network file systems keep no locks; the lock only keeps programs that ask for it
    // apart, so a file there is worked on as it was before locks existed.
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) return;
    Fail(error, path_);
  }

  FileIdentity Identity() const override {
    return IdentityFrom(handle_, InformationOf(handle_, path_), path_);
  }

  void Close() override {
    const auto handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
    if (handle == INVALID_HANDLE_VALUE) return;  // closing a file that is not open does nothing
    if (::CloseHandle(handle) == 0) FailLast(path_);
  }

  // The size of the clusters in which the file's volume clones ranges; 0 where it cannot clone.
  std::int64_t CloneCluster() {
    if (cloneCluster_ < 0) cloneCluster_ = ClusterIfCloning();
    return cloneCluster_;
  }

 private:
  std::int64_t ClusterIfCloning() const {
    DWORD flags = 0;
    if (::GetVolumeInformationByHandleW(handle_, nullptr, 0, nullptr, nullptr, &flags, nullptr,
                                        0) == 0 ||
        (flags & kSupportsBlockRefcounting) == 0)
      return 0;
    wchar_t root[MAX_PATH + 1] = {};
    DWORD sectors = 0;
    DWORD bytes = 0;
    DWORD free = 0;
    DWORD total = 0;
    const auto path = Win32Path(path_);
    if (::GetVolumePathNameW(path.c_str(), root, MAX_PATH) == 0 ||
        ::GetDiskFreeSpaceW(root, &sectors, &bytes, &free, &total) == 0)
      return 0;
    return static_cast<std::int64_t>(sectors) * bytes;
  }

  HANDLE handle_;
  std::string path_;
  bool writes_;
  std::int64_t cloneCluster_ = -1;  // not asked yet
};

// What `path` names, links followed; Absent when nothing can be seen there.
PathEntry Look(const std::string& path) {
  const auto wide = Win32Path(path);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) == 0) return {};
  DWORD attributes = data.dwFileAttributes;
  std::int64_t length = (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    const Handle target(LookAt(wide));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!target.Valid() || ::GetFileInformationByHandle(target.Get(), &information) == 0) return {};
    attributes = information.dwFileAttributes;
    length =
        (static_cast<std::int64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {PathEntry::Kind::Folder, 0};
  // "file\" names nothing, as "file/" names nothing on POSIX hosts.
  if (path.ends_with('\\') || path.ends_with('/')) return {};
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return {PathEntry::Kind::Other, 0};
  return {PathEntry::Kind::Regular, length};
}

// The volume and number of the file that `path` names, links followed, for telling whether two
// paths name one file; nothing when nothing can be opened there.
std::optional<std::pair<std::uint64_t, std::uint64_t>> KeyOf(const std::string& path) {
  const Handle file(LookAt(Win32Path(path)));
  BY_HANDLE_FILE_INFORMATION information{};
  if (!file.Valid() || ::GetFileInformationByHandle(file.Get(), &information) == 0) return {};
  return NumberOf(file.Get(), information);
}

// A folder's search, ended when it goes.
class Searching {
 public:
  explicit Searching(HANDLE search) : search_(search) {}
  ~Searching() { ::FindClose(search_); }
  Searching(const Searching&) = delete;
  Searching& operator=(const Searching&) = delete;

 private:
  HANDLE search_;
};

// A listed entry's kind: a reparse point that redirects (its tag is a name surrogate) is a link.
FolderEntry::Kind KindOf(const WIN32_FIND_DATAW& found) {
  using Kind = FolderEntry::Kind;
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      IsReparseTagNameSurrogate(found.dwReserved0))
    return Kind::Link;
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Kind::Folder;
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) return Kind::Other;
  return Kind::Regular;
}

// Standard input or output: its handle read and written without an offset, so that a pipe works
// and a file that cmd opened is written where it stands. ReadFile and WriteFile on the handle
// itself translate nothing, whatever the C run time's text mode.
class WindowsStream : public OrderedStream {
 public:
  WindowsStream(HANDLE handle, std::string name)
      : OrderedStream(std::move(name)), handle_(handle) {}

  // A pipe or a console has nothing to flush; a file has.
  void Flush() override {
    if (::GetFileType(handle_) == FILE_TYPE_DISK && ::FlushFileBuffers(handle_) == 0)
      FailLast(Name(), kNotFlushed);
  }

  // A pipe or a console is no file of a volume, and no piece: its identity is all zero.
  FileIdentity Identity() const override {
    if (::GetFileType(handle_) != FILE_TYPE_DISK) return {0, 0, Length(), 0, 0};
    auto identity = IdentityFrom(handle_, InformationOf(handle_, Name()), Name());
    identity.length = Length();
    return identity;
  }

 protected:
  std::int64_t Read_Some(std::span<std::byte> buffer) override {
    DWORD read = 0;
    const auto want = static_cast<DWORD>(std::min(buffer.size(), kMostPerCall));
    if (::ReadFile(handle_, buffer.data(), want, &read, nullptr) != 0) return read;
    // The writer closed its end of the pipe: the input is over.
    const auto error = ::GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    Fail(error, Name(), kNotRead);
  }

  std::int64_t Write_Some(std::span<const std::byte> buffer) override {
    DWORD put = 0;
    const auto want = static_cast<DWORD>(std::min(buffer.size(), kMostPerCall));
    if (::WriteFile(handle_, buffer.data(), want, &put, nullptr) == 0 || put == 0)
      FailLast(Name(), kNotWritten);
    return put;
  }

 private:
  HANDLE handle_;
};

// A standard handle that the process lacks (no console, nothing redirected) reads nothing and
// takes nothing, as a closed descriptor does on POSIX hosts.
File Standard(DWORD which, const std::string& name) {
  const HANDLE handle = ::GetStdHandle(which);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr)
    throw RunTimeError(failure::kBadFileName, name + " is not open");
  return std::make_unique<WindowsStream>(handle, name);
}

class WindowsFiles : public Files {
 public:
  // Win32 opens by whole paths; a share's client keeps what it looked up.
  std::unique_ptr<Folder_Hold> Hold_Folder(const std::string& /*path*/) override { return nullptr; }
  File StandardInput() override { return Standard(STD_INPUT_HANDLE, "the standard input"); }
  File StandardOutput() override { return Standard(STD_OUTPUT_HANDLE, "the standard output"); }

  // The link itself is opened, never what it leads to, and refused once looked at.
  File OpenReadWrite(const std::string& path) override {
    auto file = Open(path, GENERIC_READ | GENERIC_WRITE, kWriterSharing, OPEN_ALWAYS,
                     FILE_FLAG_OPEN_REPARSE_POINT);
    if (Redirects(static_cast<WindowsFile&>(*file).Native()))
      throw RunTimeError(failure::kPathFileAccess, path + " is a symbolic link");
    return file;
  }
  File OpenRead(const std::string& path) override {
    // The engine reads each source once, front to back.
    return Open(path, GENERIC_READ, kReaderSharing, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
  }
  // Win32 opens no folder without backup semantics, and a console or a pipe that it opens is no
  // disk file; both are refused as POSIX refuses them.
  File OpenRegular(const std::string& path) override {
    if (IsFolder(path)) throw NotRegular(path);
    return Open(path, GENERIC_READ, kReaderSharing, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, true);
  }
  // CREATE_NEW refuses every name that is taken; a link, even one that leads nowhere, is taken as
  // it stands.
  File OpenNew(const std::string& path) override {
    const auto wide = Win32Path(path);
    const HANDLE handle =
        ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, kWriterSharing, nullptr,
                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return Checked(handle, path, true, false);
    const auto error = ::GetLastError();
    // A folder of that name is refused as taken too, where Win32 says "access denied".
    const bool taken =
        error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
        (error == ERROR_ACCESS_DENIED && Attributes(wide) != INVALID_FILE_ATTRIBUTES);
    if (taken) throw RunTimeError(failure::kFileExists, path);
    Fail(error, path);
  }

  std::int64_t LengthOf(const std::string& path) override {
    const auto entry = Look(path);
    if (entry.kind == PathEntry::Kind::Folder) Fail(ERROR_ACCESS_DENIED, path);
    if (entry.kind == PathEntry::Kind::Absent) {
      if (Attributes(Win32Path(path)) == INVALID_FILE_ATTRIBUTES) FailLast(path);
      Fail(ERROR_FILE_NOT_FOUND, path);  // a link that leads nowhere
    }
    return entry.length;
  }

  PathEntry WhatIs(const std::string& path) override {
    try {
      return Look(path);
    } catch (const RunTimeError&) {
      return {};  // a name Windows cannot hold names nothing
    }
  }

  // A file that another handle holds open (every handle of this program lets others delete)
  // keeps its name until the last one closes; the engine deletes only files it has closed.
  void Delete(const std::string& path) override {
    if (::DeleteFileW(Win32Path(path).c_str()) == 0) FailLast(path);
  }

  std::optional<FileIdentity> IdentityOf(const std::string& path) override {
    try {
      const Handle file(LookAt(Win32Path(path)));
      if (!file.Valid()) return std::nullopt;
      const auto information = InformationOf(file.Get(), path);
      if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
          ::GetFileType(file.Get()) != FILE_TYPE_DISK)
        return std::nullopt;
      return IdentityFrom(file.Get(), information, path);
    } catch (const RunTimeError&) {
      return std::nullopt;  // a name Windows cannot hold names nothing
    }
  }

  // Windows counts handles in millions; this is room for every set.
  std::size_t KeepOpenLimit() const override { return 4096; }

  bool IsLink(const std::string& path) override {
    try {
      const Handle entry(LookAt(Win32Path(path), FILE_FLAG_OPEN_REPARSE_POINT));
      return entry.Valid() && Redirects(entry.Get());
    } catch (const RunTimeError&) {
      return false;
    }
  }

  // A folder opened with the right to add files may be flushed: NTFS writes its index through,
  // FAT its entries. A file system that keeps no such cache (a network share) says so, and there
  // is nothing to flush.
  void FlushFolder(const std::string& path) override {
    const auto wide = Win32Path(path);
    const Handle folder(::CreateFileW(wide.c_str(), FILE_ADD_FILE, kReaderSharing, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder.Valid()) FailLast(path);
    if ((InformationOf(folder.Get(), path).dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      Fail(ERROR_DIRECTORY, path);
    if (::FlushFileBuffers(folder.Get()) != 0) return;
    const auto error = ::GetLastError();
    if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED) return;
    Fail(error, path, kNotFlushed);
  }

  // The names come in UTF-16 and leave in UTF-8, as the program names files; a large fetch asks
  // a share for many names a request.
  std::vector<FolderEntry> List(const std::string& path) override {
    auto pattern = Win32Path(path);
    if (!pattern.ends_with(L'\\')) pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                           FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
      const auto error = ::GetLastError();
      // What is no folder, missing or a file, is a missing path, whatever its parent.
      Fail(IsFolder(path) ? error : ERROR_PATH_NOT_FOUND, path);
    }
    const Searching closing(search);
    std::vector<FolderEntry> entries;
    do {
      const std::wstring_view name = found.cFileName;
      if (name != L"." && name != L"..") entries.push_back({windows::Utf8(name), KindOf(found)});
    } while (::FindNextFileW(search, &found) != 0);
    if (const auto error = ::GetLastError(); error != ERROR_NO_MORE_FILES) Fail(error, path);
    return entries;
  }

  void MakeFolder(const std::string& path) override {
    if (::CreateDirectoryW(Win32Path(path).c_str(), nullptr) == 0) FailLast(path);
  }

  bool SameFile(const std::string& a, const std::string& b) override {
    try {
      const auto first = KeyOf(a);
      return first && first == KeyOf(b);
    } catch (const RunTimeError&) {
      return false;
    }
  }

  // `from` may be open, by handles that let others delete it, as every handle here does; a file
  // under `to` that any program holds open is not replaced: Win32 refuses with "access denied",
  // which fails with 70 and leaves both files as they were.
  void Rename(const std::string& from, const std::string& to) override {
    const auto source = Win32Path(from);
    if (::MoveFileExW(source.c_str(), Win32Path(to).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0)
      return;
    const auto error = ::GetLastError();
    // "Not found" stands for a missing `from` and for a missing folder of `to` alike.
    const bool fromMissing = Attributes(source) == INVALID_FILE_ATTRIBUTES;
    Fail(error, fromMissing ? from : to);
  }

  void Copy(OpenFile& from, std::int64_t fromPosition, OpenFile& to, std::int64_t toPosition,
            std::int64_t count) override {
    Copy(from, fromPosition, to, toPosition, count, nullptr);
  }

  void CopySeen(OpenFile& from, std::int64_t fromPosition, OpenFile& to, std::int64_t toPosition,
                std::int64_t count, ByteSink& seen) override {
    Copy(from, fromPosition, to, toPosition, count, &seen);
  }

 private:
  // A device that Win32 opens (a console, a pipe) is refused as a bad name, or as no regular file
  // when the caller asked for `regular` files alone.
  static File Open(const std::string& path, DWORD access, DWORD sharing, DWORD disposition,
                   DWORD flags, bool regular = false) {
    const HANDLE handle = ::CreateFileW(Win32Path(path).c_str(), access, sharing, nullptr,
                                        disposition, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) FailLast(path);
    return Checked(handle, path, (access & GENERIC_WRITE) != 0, regular);
  }

  // Only files are opened here; a device that Win32 opens is no file.
  static File Checked(HANDLE handle, const std::string& path, bool writes, bool regular) {
    auto file = std::make_unique<WindowsFile>(handle, path, writes);
    if (::GetFileType(handle) == FILE_TYPE_DISK) return file;
    if (regular) throw NotRegular(path);
    Fail(ERROR_INVALID_NAME, path);
  }

  static RunTimeError NotRegular(const std::string& path) {
    return RunTimeError(failure::kPathFileAccess, path + " is not a regular file");
  }

  // Where both files lie on a volume that clones, the whole clusters of the range are shared
  // between them and only the rest is copied; `seen` then reads the source for itself. Under
  // Wine, and on NTFS and FAT, the volume says it cannot, and every byte goes through the buffer.
  void Copy(OpenFile& from, std::int64_t fromPosition, OpenFile& to, std::int64_t toPosition,
            std::int64_t count, ByteSink* seen) {
    // Every OpenFile this object hands out is a WindowsFile or a stream, which only the buffer
    // reads and writes in order.
    auto* source = dynamic_cast<WindowsFile*>(&from);
    auto* target = dynamic_cast<WindowsFile*>(&to);
    if (source == nullptr || target == nullptr) {
      buffer_.Copy(from, fromPosition, to, toPosition, count, seen);
      return;
    }
    const auto cloned = Clone(*source, fromPosition, *target, toPosition, count);
    if (cloned > 0 && seen != nullptr) buffer_.Read(*source, fromPosition, cloned, *seen);
    buffer_.Copy(*source, fromPosition + cloned, *target, toPosition + cloned, count - cloned,
                 seen);
  }

  // The bytes cloned from the start of the range: its whole clusters, or none where the volume
  // cannot clone them or the range does not start on a cluster in both files.
  static std::int64_t Clone(WindowsFile& from, std::int64_t fromPosition, WindowsFile& to,
                            std::int64_t toPosition, std::int64_t count) {
    const auto cluster = to.CloneCluster();
    if (cluster == 0 || (fromPosition - 1) % cluster != 0 || (toPosition - 1) % cluster != 0)
      return 0;
    const auto whole = count / cluster * cluster;
    if (whole == 0) return 0;
    // A clone reaches no further than the target's end, which therefore moves first.
    const auto oldLength = to.Length();
    const auto end = toPosition - 1 + whole;
    if (end > oldLength) to.CutTo(end);
    DuplicateExtentsData range{from.Native(), Large(fromPosition - 1), Large(toPosition - 1),
                               Large(whole)};
    DWORD returned = 0;
    if (::DeviceIoControl(to.Native(), kDuplicateExtentsToFile, &range, sizeof range, nullptr, 0,
                          &returned, nullptr) != 0)
      return whole;
    if (end > oldLength) to.CutTo(oldLength);
    return 0;
  }

  BufferCopy buffer_;
};

}  // namespace

std::unique_ptr<Files> MakeSystemFiles() { return std::make_unique<WindowsFiles>(); }

}  // namespace tovik

// The test support's Win32 calls: the temporary folder, another program's lock (that of the file
// primitives, which another kvx takes), the open handles, and the sidecar lines that sha256sum
// would write, from the host's digest, as Windows has no sha256sum.

#include <windows.h>

#include <random>
#include <stdexcept>

#include "Digest.h"
#include "Files.h"
#include "SidecarSet.h"
#include "TempFolder.h"

namespace fs = std::filesystem;

namespace tovik::test {

struct HeldLock::Held {
  std::unique_ptr<Files> files = MakeSystemFiles();
  File file;
};

HeldLock::HeldLock(const std::string& path) : held_(std::make_unique<Held>()) {
  try {
    held_->file = held_->files->OpenRead(path);
    held_->file->Lock();
  } catch (const std::exception&) {
    throw std::runtime_error("cannot lock " + path);
  }
}

HeldLock::~HeldLock() = default;

bool MakeLink(const std::string& /*target*/, const std::string& /*link*/) { return false; }

bool MakePipe(const std::string& /*path*/) { return false; }

bool HasFontconfig() { return false; }

std::size_t OpenDescriptors() {
  DWORD count = 0;
  ::GetProcessHandleCount(::GetCurrentProcess(), &count);
  return count;
}

TempFolder::TempFolder() {
  std::random_device seed;
  std::mt19937 draw(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto path = fs::temp_directory_path() / ("tovik-" + std::to_string(draw() % 1000000));
    if (fs::create_directory(path)) {
      path_ = Utf8Of(path) + "\\";
      separator_ = '\\';
      return;
    }
  }
  throw std::runtime_error("no temporary folder could be made");
}

std::string Sha256sumOf(const std::string& folder, const std::vector<std::string>& names) {
  std::string lines;
  Digest digest(DigestKind::Sha256);
  for (const auto& name : names) {
    const auto bytes = TempFolder::Read(folder + name);
    digest.Take(std::as_bytes(std::span(bytes)));
    lines += digest.Hex() + "  " + name + "\n";
  }
  return lines;
}

}  // namespace tovik::test

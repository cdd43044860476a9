// The test support's POSIX calls: the temporary folder, another program's lock, the open
// descriptors, and GNU sha256sum as the peer that writes sidecars.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "SidecarSet.h"
#include "TempFolder.h"

namespace fs = std::filesystem;

namespace tovik::test {

struct HeldLock::Held {
  int fd;
};

// An flock lock belongs to this one opening of the file, so it conflicts with any other opening,
// even in the same process. LOCK_NB makes a taken lock fail at once instead of waiting.
HeldLock::HeldLock(const std::string& path)
    : held_(std::make_unique<Held>(Held{::open(path.c_str(), O_RDONLY | O_CLOEXEC)})) {
  if (held_->fd < 0 || ::flock(held_->fd, LOCK_EX | LOCK_NB) != 0) {
    // The destructor does not run when the constructor throws, so the descriptor is closed here.
    if (held_->fd >= 0) ::close(held_->fd);
    throw std::runtime_error("cannot lock " + path);
  }
}

// Closing the descriptor releases the lock.
HeldLock::~HeldLock() { ::close(held_->fd); }

bool MakeLink(const std::string& target, const std::string& link) {
  fs::create_symlink(target, link);
  return true;
}

bool MakePipe(const std::string& path) {
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("cannot make the pipe " + path);
  return true;
}

bool HasFontconfig() { return true; }

std::size_t OpenDescriptors() {
  // The count includes the descriptor that the iteration itself opens, so compare two counts
  // rather than reading one alone.
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "tovik-XXXXXX").string();
  // mkdtemp creates the folder and writes its unique name over the X's in place.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern + "/";
}

std::string Sha256sumOf(const std::string& folder, const std::vector<std::string>& names) {
  const auto out = folder + "sha256sum.out";
  // Running inside the folder keeps the names in the output free of its path.
  std::string command = "cd '" + folder + "' && sha256sum";
  for (const auto& name : names) command += " '" + name + "'";
  if (std::system((command + " > '" + out + "'").c_str()) != 0)
    throw std::runtime_error("sha256sum failed in " + folder);
  const auto bytes = TempFolder::Read(out);
  fs::remove(out);
  return {bytes.begin(), bytes.end()};
}

}  // namespace tovik::test

#pragma once
// Message digests of the bytes handed to a ByteSink: SHA-256 for the checksum sidecars, MD5 for
// what other tools' formats ask. Each host computes them with its own library (libcrypto, which
// uses the processor's SHA instructions, on POSIX hosts), behind this one interface, so that every
// host writes the same digests.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Files.h"

namespace tovik {

enum class DigestKind { Sha256, Md5 };

class Digest : public ByteSink {
 public:
  explicit Digest(DigestKind kind);
  ~Digest() override;
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  void Take(std::span<const std::byte> bytes) override;
  // The digest of everything taken so far (32 bytes for SHA-256, 16 for MD5); the next bytes
  // taken start a new one.
  std::vector<std::byte> Finish();
  // Finish() as lower-case hex digits.
  std::string Hex();

 private:
  struct State;  // the host library's context
  std::unique_ptr<State> state_;
};

}  // namespace tovik

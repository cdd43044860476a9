// Digests by Windows' own cryptography (BCrypt), which picks the processor's SHA instructions
// where it has them; the same bytes give the digests that libcrypto gives on POSIX hosts.

#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <algorithm>
#include <utility>

#include "Digest.h"
#include "RunTimeError.h"

namespace tovik {

namespace {

[[noreturn]] void Digest_Failed() {
  throw RunTimeError(failure::kInvalidCall, "the digest is not available from BCrypt");
}

void Check(NTSTATUS status) {
  if (!BCRYPT_SUCCESS(status)) Digest_Failed();
}

// BCryptHashData counts in ULONGs; 1 GiB a call keeps each part well within one.
constexpr std::size_t kMostPerCall = std::size_t{1} << 30;

}  // namespace

struct Digest::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;  // owned
  BCRYPT_HASH_HANDLE hash = nullptr;      // owned
  ULONG size = 0;

  // A fresh hash for the next bytes; a finished BCrypt hash cannot take more.
  void Start() {
    if (hash != nullptr) ::BCryptDestroyHash(std::exchange(hash, nullptr));
    Check(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
  }
  ~State() {
    if (hash != nullptr) ::BCryptDestroyHash(hash);
    if (algorithm != nullptr) ::BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

Digest::Digest(DigestKind kind) : state_(std::make_unique<State>()) {
  const auto* name = kind == DigestKind::Sha256 ? BCRYPT_SHA256_ALGORITHM : BCRYPT_MD5_ALGORITHM;
  Check(::BCryptOpenAlgorithmProvider(&state_->algorithm, name, nullptr, 0));
  ULONG got = 0;
  Check(::BCryptGetProperty(state_->algorithm, BCRYPT_HASH_LENGTH,
                            reinterpret_cast<PUCHAR>(&state_->size), sizeof state_->size, &got, 0));
  state_->Start();
}

Digest::~Digest() = default;

void Digest::Take(std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const auto part = bytes.first(std::min(bytes.size(), kMostPerCall));
    // BCrypt only reads the bytes, though its signature does not say so.
    Check(::BCryptHashData(state_->hash,
                           reinterpret_cast<PUCHAR>(const_cast<std::byte*>(part.data())),
                           static_cast<ULONG>(part.size()), 0));
    bytes = bytes.subspan(part.size());
  }
}

std::vector<std::byte> Digest::Finish() {
  std::vector<std::byte> digest(state_->size);
  Check(::BCryptFinishHash(state_->hash, reinterpret_cast<PUCHAR>(digest.data()), state_->size, 0));
  state_->Start();
  return digest;
}

}  // namespace tovik

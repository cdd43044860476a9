// Digests by libcrypto's EVP interface, which picks the processor's SHA instructions where it has
// them.

#include <openssl/evp.h>

#include "Digest.h"
#include "RunTimeError.h"

namespace tovik {

namespace {

[[noreturn]] void Digest_Failed() {
  throw RunTimeError(failure::kInvalidCall, "the digest is not available from libcrypto");
}

const EVP_MD* Algorithm(DigestKind kind) {
  return kind == DigestKind::Sha256 ? EVP_sha256() : EVP_md5();
}

}  // namespace

struct Digest::State {
  // Points to libcrypto's own static table, so it is not freed; kept because Finish needs it to
  // restart the context.
  const EVP_MD* algorithm;
  EVP_MD_CTX* context;  // owned
};

Digest::Digest(DigestKind kind)
    : state_(std::make_unique<State>(State{Algorithm(kind), EVP_MD_CTX_new()})) {
  if (state_->context == nullptr ||
      EVP_DigestInit_ex(state_->context, state_->algorithm, nullptr) != 1) {
    // A constructor that throws never reaches ~Digest, and State has no destructor of its own, so
    // the context is freed here; freeing null does nothing.
    EVP_MD_CTX_free(state_->context);
    Digest_Failed();
  }
}

Digest::~Digest() { EVP_MD_CTX_free(state_->context); }

void Digest::Take(std::span<const std::byte> bytes) {
  if (EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) != 1) Digest_Failed();
}

std::vector<std::byte> Digest::Finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // A finalised context takes no more bytes, so it is started again at once and the next Take
  // begins a new digest.
  if (EVP_DigestFinal_ex(state_->context, digest, &size) != 1 ||
      EVP_DigestInit_ex(state_->context, state_->algorithm, nullptr) != 1)
    Digest_Failed();
  // Only the bytes written count: 32 for SHA-256, 16 for MD5.
  const auto bytes = std::as_bytes(std::span(digest, size));
  return {bytes.begin(), bytes.end()};
}

}  // namespace tovik

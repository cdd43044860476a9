/*
 * Holds Digest to published SHA-256 and MD5 values, first with the whole text in one Take and then
 * in small parts, where the result must not depend on the split. A last test checks that Finish
 * leaves the object ready for a new digest.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Digest.h"

namespace tovik {
namespace {

std::span<const std::byte> Bytes(std::string_view text) { return std::as_bytes(std::span(text)); }

struct DigestCase {
  DigestKind kind;
  // Owns its characters, because one case builds a million of them at run time and a view of that
  // temporary would dangle.
  std::string text;
  const char* hex;  // the published digest of `text`
};

// Prints the length and not the text, which would be a million characters in one case.
void PrintTo(const DigestCase& c, std::ostream* out) {
  *out << (c.kind == DigestKind::Sha256 ? "SHA-256" : "MD5") << " of " << c.text.size() << " bytes";
}

class KnownDigestTest : public ::testing::TestWithParam<DigestCase> {};

// The vectors of FIPS 180-2 and RFC 1321, so that every host's library is held to the same
// digests.
TEST_P(KnownDigestTest, GivesThePublishedDigest) {
  const auto& [kind, text, hex] = GetParam();
  Digest digest(kind);
  digest.Take(Bytes(text));
  EXPECT_EQ(digest.Hex(), hex);
}

TEST_P(KnownDigestTest, BytesHandedInPartsGiveTheSameDigest) {
  const auto& [kind, text, hex] = GetParam();
  Digest digest(kind);
  // Both kinds work on 64-byte blocks, which 7 does not divide: the part at offset 63 puts one
  // byte in the first block and six in the next. The empty text hands over nothing at all.
  for (std::size_t at = 0; at < text.size(); at += 7)
    digest.Take(Bytes(std::string_view(text).substr(at, 7)));
  EXPECT_EQ(digest.Hex(), hex);
}

INSTANTIATE_TEST_SUITE_P(
    Published, KnownDigestTest,
    ::testing::Values(
        DigestCase{DigestKind::Sha256, "",
                   "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        DigestCase{DigestKind::Sha256, "abc",
                   "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        DigestCase{DigestKind::Sha256, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                   "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        DigestCase{DigestKind::Sha256, std::string(1000000, 'a'),
                   "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        DigestCase{DigestKind::Md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        DigestCase{DigestKind::Md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        DigestCase{
            DigestKind::Md5,
            "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
            "57edf4a22be3c955ac49da2e2107b67a"}));

// Finish returns the raw bytes, 32 for SHA-256 and 16 for MD5. The Hex after it must be the digest
// of empty input, not that of "abc" again.
TEST(DigestTest, FinishStartsTheNextDigestEmpty) {
  Digest digest(DigestKind::Sha256);
  digest.Take(Bytes("abc"));
  const auto first = digest.Finish();
  EXPECT_EQ(first.size(), 32U);
  EXPECT_EQ(digest.Hex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")
      << "nothing taken since the last digest";
  Digest md5(DigestKind::Md5);
  EXPECT_EQ(md5.Finish().size(), 16U);
}

}  // namespace
}  // namespace tovik

#include "SidecarSet.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "TempFolder.h"

namespace fs = std::filesystem;

namespace tovik::test {

namespace {

std::string PieceName(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "movie.avi%03d.kVx", number);
  return name;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(PathOf(path), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(PathOf(path), std::ios::binary | std::ios::trunc) << text;
}

// Changes the sidecar's line `line` (1-based) with `edit`.
template <typename Edit>
void EditSidecarLine(const std::string& folder, int line, Edit edit) {
  const auto path = folder + "movie.avi.sha256";
  auto text = ReadText(path);
  std::size_t start = 0;
  for (int at = 1; at < line; ++at) start = text.find('\n', start) + 1;
  edit(text, start);
  WriteText(path, text);
}

void FlipByteInPiece002(const std::string& folder) {
  auto bytes = TempFolder::Read(folder + PieceName(2));
  // Flipping the lowest bit changes the byte whatever it was and keeps the length.
  bytes[10] = static_cast<char>(bytes[10] ^ 0x01);
  TempFolder::Write(folder + PieceName(2), bytes);
}

void RemoveLastPiece(const std::string& folder) { fs::remove(PathOf(folder + PieceName(3))); }

// Another split of a file named movie.avi: a piece of the same name and length, other bytes.
void SwapInPieceOfAnotherSet(const std::string& folder) {
  // Seed 99 differs from the seed 5 of the set's own source, so the bytes differ while the length
  // fits.
  TempFolder::Write(folder + PieceName(2), RandomBytes(kSidecarPiece, 99));
}

void ChangeDigitOfPiece002(const std::string& folder) {
  EditSidecarLine(folder, 2, [](std::string& text, std::size_t start) {
    // The digest opens the line, and the new digit is still hexadecimal, so the line stays well
    // formed and only the comparison can fail.
    text[start] = text[start] == '0' ? '1' : '0';
  });
}

void DropBlanksOfLine2(const std::string& folder) {
  // A line is 64 hexadecimal digits, two separating characters and the name; without those two the
  // digest runs straight into the name.
  EditSidecarLine(folder, 2,
                  [](std::string& text, std::size_t start) { text.erase(start + 64, 2); });
}

void ChangeDigitOfWholeFile(const std::string& folder) {
  EditSidecarLine(folder, 4, [](std::string& text, std::size_t start) {
    // Offset 63 is the last digit of the digest.
    text[start + 63] = text[start + 63] == 'a' ? 'b' : 'a';
  });
}

void EmptySidecar(const std::string& folder) { WriteText(folder + "movie.avi.sha256", ""); }

// sha256sum -c judges the file twice and fails on the wrong line; a reader that keeps the last
// line alone passes it.
void WrongLineBeforeRightOneOfPiece002(const std::string& folder) {
  EditSidecarLine(folder, 2, [](std::string& text, std::size_t start) {
    // The copy includes its newline, so once inserted at `start` it is a line of its own and the
    // right one follows unchanged.
    auto wrong = text.substr(start, text.find('\n', start) + 1 - start);
    wrong[0] = wrong[0] == '0' ? '1' : '0';
    text.insert(start, wrong);
  });
}

}  // namespace

std::vector<char> WriteSetWithSidecar(const std::string& folder) {
  // 1000 * 5 / 2 gives 2500 bytes: two pieces of 1000 and a last one of 500.
  auto source = RandomBytes(kSidecarPiece * 5 / 2, 5);
  std::vector<std::string> names;
  for (int number = 1; number <= 3; ++number) {
    const auto from = source.begin() + static_cast<std::ptrdiff_t>(kSidecarPiece) * (number - 1);
    const auto to = number == 3 ? source.end() : from + kSidecarPiece;
    names.push_back(PieceName(number));
    TempFolder::Write(folder + names.back(), {from, to});
  }
  // The whole file has to exist while the sums are taken, and goes afterwards so that only the
  // pieces and the sidecar remain.
  TempFolder::Write(folder + "movie.avi", source);
  names.emplace_back("movie.avi");
  const auto sidecar = Sha256sumOf(folder, names);
  fs::remove(PathOf(folder + "movie.avi"));
  WriteText(folder + "movie.avi.sha256", sidecar);
  return source;
}

std::ostream& operator<<(std::ostream& out, const SetDamage& damage) { return out << damage.label; }

std::string DamageName(const ::testing::TestParamInfo<SetDamage>& tested) {
  return tested.param.label;
}

const std::vector<SetDamage>& SetDamages() {
  static const std::vector<SetDamage> damages = {
      {"FlippedByteInPiece002", FlipByteInPiece002, "movie.avi002.kVx"},
      {"MissingLastPiece", RemoveLastPiece, "movie.avi003.kVx"},
      {"PieceOfAnotherSet", SwapInPieceOfAnotherSet, "movie.avi002.kVx"},
      {"DamagedDigestOfPiece002", ChangeDigitOfPiece002, "movie.avi002.kVx"},
      {"GarbledSidecarLine", DropBlanksOfLine2, "movie.avi.sha256 line 2"},
      {"DamagedDigestOfWholeFile", ChangeDigitOfWholeFile, "movie.avi.sha256"},
      {"EmptiedSidecar", EmptySidecar, "movie.avi.sha256"},
      {"TwoLinesForPiece002", WrongLineBeforeRightOneOfPiece002, "movie.avi.sha256"},
  };
  return damages;
}

}  // namespace tovik::test

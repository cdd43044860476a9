// The window's merge of a set that lost pieces: refused, naming them, when the batch script beside
// the set describes the set; asked about, with No the default, when nothing beside it tells how
// many pieces there were; rebuilt first, when the user says so, where its recovery files can.

#include <deque>
#include <filesystem>

#include "Operations.h"
#include "RunTimeError.h"
#include "WindowFixture.h"

namespace tovik::test {
namespace {

constexpr std::int64_t kPiece = 1000;

class LostPieces : public WindowTest {
 protected:
  // A source of five pieces, the last one short, split beside it with a script when asked; then
  // the last piece lost.
  void SplitAndLoseTheLast(bool script) {
    Split({.batch = script});
    std::filesystem::remove(PathOf(folder / "movie.avi005.kVx"));
  }
  // The source split beside it as `request` says, the source then gone.
  void Split(Split_Request request) {
    TempFolder::Write(folder / "movie.avi", source);
    request.source = folder / "movie.avi";
    request.target = folder.Path();
    request.size = kPiece;
    ASSERT_TRUE(Split_Unseen(request).complete);
    std::filesystem::remove(PathOf(folder / "movie.avi"));
  }
  Recovery_Plan Protection(std::int64_t pieces) const {
    return Plan_Recovery("movie.avi", std::ssize(source), kPiece, {0, pieces, 0});
  }
  // Merges the set of piece 002 with its pieces' deletion ticked, answering a question with
  // `answers`.
  void Merge(std::deque<Answer> answers = {}) {
    OpenMerge();
    ChooseSource(folder / "movie.avi002.kVx");
    Click("chkDelOrigin");
    ui.boxes.shown.clear();  // the notice about deleting
    ui.boxes.answers = std::move(answers);
    Click("cmdAction");
    Settle();
  }
  // The window as after any merge that did not complete.
  void ExpectEnded() {
    EXPECT_EQ(Text("lblBrowse"), "click the right button to select a source file");
    EXPECT_TRUE(Enabled("cmdBrowse"));
    EXPECT_TRUE(Enabled("cmdBack"));
    EXPECT_FALSE(Enabled("cmdAction"));
    EXPECT_FALSE(Control("lblMsg").isVisible());
  }

  const std::vector<char> source = RandomBytes(4 * kPiece + 300, 3);
};

TEST_F(LostPieces, ASetShortOfWhatItsScriptDescribesIsRefusedNamingTheLostPiece) {
  SplitAndLoseTheLast(true);
  const auto before = folder.Names();

  Merge();

  ASSERT_EQ(Boxes().size(), 1U);
  EXPECT_EQ(Boxes()[0],
            (ShownBox{"Merging progress error encounter at: Tovik_Splitter " +
                          StandardText(failure::kFileNotFound) + ": " +
                          folder / "movie.avi005.kVx" + " is missing: movie.bat describes 5 pieces",
                      "Merging file ERROR!", Icon::Warning, Buttons::Ok, Answer::Ok}));
  EXPECT_EQ(folder.Names(), before);
  ExpectEnded();
}

TEST_F(LostPieces, WithoutACompanionTheUserIsAskedAndNoMergesNothing) {
  for (const auto answer : {Answer::No, Answer::Yes}) {
    SplitAndLoseTheLast(false);
    const auto before = folder.Names();

    Merge({answer});

    ASSERT_GE(Boxes().size(), 1U);
    EXPECT_EQ(Boxes()[0],
              (ShownBox{folder / "movie.avi004.kVx" +
                            ", the last of the 4 pieces found, is as long as every piece before "
                            "it, and nothing beside the set tells how many pieces it has: pieces "
                            "after it may be lost. Merge the 4 pieces found?",
                        "Pieces may be missing", Icon::Question, Buttons::YesNoDefaultNo, answer}));
    if (answer == Answer::No) {
      EXPECT_EQ(Boxes().size(), 1U) << "nothing after the user's no";
      EXPECT_EQ(folder.Names(), before);
      ExpectEnded();
    } else {
      EXPECT_EQ(Boxes().back().text, "File Merging completed successfully!");
      EXPECT_EQ(TempFolder::Read(folder / "movie.avi"),
                std::vector<char>(source.begin(), source.begin() + 4 * kPiece));
      EXPECT_EQ(folder.Names(), std::vector<std::string>{"movie.avi"});
    }
    Loaded<frmMain>().close();
    std::filesystem::remove_all(PathOf(folder.Path()));
    std::filesystem::create_directory(PathOf(folder.Path()));
    ui.boxes.shown.clear();
  }
}

// The question comes instead of the refusal; No gives the refusal, which says what the recovery
// files could have done.
TEST_F(LostPieces, ASetItsRecoveryFilesCanRepairIsRebuiltFirstWhenTheUserSaysSo) {
  const ShownBox asked{
      "The recovery files beside the set can rebuild the 1 piece missing or damaged: "
      "movie.avi003.kVx. Rebuild them, then merge?",
      "Rebuild pieces?", Icon::Question, Buttons::YesNoDefaultNo, Answer::No};
  for (const auto answer : {Answer::No, Answer::Yes}) {
    Split({.recovery = Protection(1)});
    std::filesystem::remove(PathOf(folder / "movie.avi003.kVx"));
    const auto before = folder.Names();

    Merge({answer});

    ASSERT_EQ(Boxes().size(), 2U);
    auto question = asked;
    question.answer = answer;
    EXPECT_EQ(Boxes()[0], question);
    if (answer == Answer::No) {
      EXPECT_EQ(Boxes()[1].text, "Merging progress error encounter at: Tovik_Splitter " +
                                     StandardText(failure::kFileNotFound) + ": " +
                                     folder / "movie.avi003.kVx" +
                                     " is missing: movie.avi.par2 describes 5 pieces; the recovery "
                                     "files can rebuild the 1 piece missing or damaged");
      EXPECT_EQ(folder.Names(), before);
      ExpectEnded();
    } else {
      EXPECT_EQ(Boxes()[1].text, "File Merging completed successfully!");
      EXPECT_EQ(TempFolder::Read(folder / "movie.avi"), source);
    }
    Loaded<frmMain>().close();
    std::filesystem::remove_all(PathOf(folder.Path()));
    std::filesystem::create_directory(PathOf(folder.Path()));
    ui.boxes.shown.clear();
  }
}

TEST_F(LostPieces, ASetTooDamagedIsRefusedSayingHowManyBlocksItLacks) {
  Split({.recovery = Protection(1)});
  std::filesystem::remove(PathOf(folder / "movie.avi003.kVx"));
  std::filesystem::remove(PathOf(folder / "movie.avi004.kVx"));
  const auto before = folder.Names();

  Merge();

  ASSERT_EQ(Boxes().size(), 1U);
  EXPECT_EQ(
      Boxes()[0].text,
      "Merging progress error encounter at: Tovik_Splitter " +
          StandardText(failure::kFileNotFound) + ": " + folder / "movie.avi003.kVx" +
          ", 004 are missing: movie.avi.par2 describes 5 pieces; the 2 pieces missing or "
          "damaged need 2 recovery blocks; the recovery files hold 1, too few to repair them");
  EXPECT_EQ(folder.Names(), before);
  ExpectEnded();
}

}  // namespace
}  // namespace tovik::test

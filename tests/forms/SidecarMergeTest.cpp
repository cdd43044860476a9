// The window's merge with a checksum sidecar beside the pieces: a whole set merges as always, a
// damaged one ends in the merge's own failure report naming the file at fault, and nothing else
// in the window changes.

#include <filesystem>

#include "SidecarSet.h"
#include "WindowFixture.h"

namespace tovik::test {
namespace {

class SidecarMerge : public WindowTest {
 protected:
  // Merges the set of piece 002 in the window, with the pieces' deletion ticked: a refused
  // merge must keep them.
  void MergeSet() {
    OpenMerge();
    ChooseSource(folder / "movie.avi002.kVx");
    Click("chkDelOrigin");
    ui.boxes.shown.clear();  // the notice about deleting
    Click("cmdAction");
    Settle();
  }
};

TEST_F(SidecarMerge, AWholeSetMergesAsWithoutSidecar) {
  const auto source = WriteSetWithSidecar(folder.Path());
  MergeSet();
  ASSERT_EQ(Boxes().size(), 1U);
  EXPECT_EQ(Boxes().front().text, "File Merging completed successfully!");
  EXPECT_EQ(TempFolder::Read(folder / "movie.avi"), source);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"movie.avi", "movie.avi.sha256"}));
}

class SidecarMergeRefusal : public SidecarMerge, public ::testing::WithParamInterface<SetDamage> {};

TEST_P(SidecarMergeRefusal, IsTheMergesFailureReportNamingTheFile) {
  WriteSetWithSidecar(folder.Path());
  GetParam().apply(folder.Path());
  const auto old = RandomBytes(500, 8);  // an old merged file, which the merge would replace
  TempFolder::Write(folder / "movie.avi", old);
  const auto before = folder.Names();
  MergeSet();

  ASSERT_EQ(Boxes().size(), 1U);
  const auto& box = Boxes().front();
  EXPECT_TRUE(box.text.starts_with("Merging progress error encounter at: Tovik_Splitter "))
      << box.text;
  EXPECT_NE(box.text.find(folder / GetParam().named), std::string::npos) << box.text;
  EXPECT_EQ(box.title, "Merging file ERROR!");
  EXPECT_EQ(box.icon, Icon::Warning);
  EXPECT_EQ(folder.Names(), before);  // every piece kept, no merged file written
  EXPECT_EQ(TempFolder::Read(folder / "movie.avi"), old);
  // The window ends as after any abandoned merge.
  EXPECT_EQ(Text("lblBrowse"), "click the right button to select a source file");
  EXPECT_TRUE(Enabled("cmdBrowse"));
  EXPECT_TRUE(Enabled("cmdBack"));
  EXPECT_FALSE(Enabled("cmdAction"));
  EXPECT_FALSE(Control("lblMsg").isVisible());
}

INSTANTIATE_TEST_SUITE_P(Damages, SidecarMergeRefusal, ::testing::ValuesIn(SetDamages()),
                         DamageName);

}  // namespace
}  // namespace tovik::test

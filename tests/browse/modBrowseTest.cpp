/*
 * Drives modBrowse::Browse_Folder with a scripted user interface: a case queues one folder answer,
 * then checks the path returned and the title asked for.
 */
#include <gtest/gtest.h>

#include "ScriptedUi.h"
#include "modBrowse.h"

namespace tovik {
namespace {

TEST(modBrowse, AsksForAFolderWithItsTitleAndGivesThePathWithoutBlanks) {
  struct Case {
    const char* picked;
    const char* path;
  };
  // Blanks go from both ends, and an empty answer stays empty.
  const Case cases[] = {{"/srv/out", "/srv/out"}, {"  D:\\Pieces  ", "D:\\Pieces"}, {"", ""}};
  for (const auto& c : cases) {
    test::ScriptedUi ui;
    ui.folderAnswers.emplace_back(c.picked);
    EXPECT_EQ(modBrowse::Browse_Folder(ui), c.path);
    EXPECT_EQ(ui.folderTitles,
              std::vector<std::string>{"Select For Destination Directory To Save: "});
  }
}

}  // namespace
}  // namespace tovik

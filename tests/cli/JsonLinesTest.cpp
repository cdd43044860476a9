// The --json services on their own: strings escaped so that any name makes valid JSON, progress
// events paced by the clock (a clock of the test's, moved by hand), questions answered as a
// script's would be.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "JsonLines.h"

namespace tovik::cli {
namespace {

TEST(JsonLines, TextIsEscapedAsJsonAsks) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {R"(a "quote" and \)", R"("a \"quote\" and \\")"},
      {"line\nreturn\rtab\t", R"("line\nreturn\rtab\t")"},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
      {std::string("nul\0", 4), R"("nul\u0000")"},
      {"\xc3\xbc \xe2\x82\xac \xf0\x9f\x98\x80", "\"\xc3\xbc \xe2\x82\xac \xf0\x9f\x98\x80\""},
      // Bytes that are no UTF-8: a lone continuation, a cut sequence, an overlong "/", a
      // surrogate, past U+10FFFF.
      {"\x80", R"("\ufffd")"},
      {"\xc3", R"("\ufffd")"},
      {"\xe2\x82", R"("\ufffd\ufffd")"},
      {"\xc0\xaf", R"("\ufffd\ufffd")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
  };
  for (const auto& c : cases) EXPECT_EQ(Json_Text(c.text), c.json) << c.json;
}

TEST(JsonLines, ProgressIsWrittenAtMostTenTimesASecond) {
  std::ostringstream out;
  auto now = std::chrono::steady_clock::time_point{};
  JsonProgress progress(out, [&now] { return now; });
  progress.Expect(1000, 300, 4);
  const auto step = [&](int milliseconds, std::int64_t bytes) {
    now += std::chrono::milliseconds(milliseconds);
    progress.BytesCopied(bytes);
  };
  step(0, 100);   // the first is written
  step(40, 200);  // 40 ms after it: not
  step(59, 300);  // 99 ms: not
  step(1, 400);   // 100 ms: written
  step(250, 1000);
  EXPECT_EQ(out.str(),
            "{\"event\":\"progress\",\"bytes\":100,\"total\":1000,\"piece\":1,\"pieces\":4}\n"
            "{\"event\":\"progress\",\"bytes\":400,\"total\":1000,\"piece\":2,\"pieces\":4}\n"
            "{\"event\":\"progress\",\"bytes\":1000,\"total\":1000,\"piece\":4,\"pieces\":4}\n");
}

TEST(JsonLines, ProgressOfAnInputOfUnknownLengthHasNoTotal) {
  std::ostringstream out;
  JsonProgress progress(out, [] { return std::chrono::steady_clock::time_point{}; });
  progress.Expect(0, 300, 0);
  progress.BytesCopied(700);
  EXPECT_EQ(out.str(),
            "{\"event\":\"progress\",\"bytes\":700,\"total\":null,\"piece\":3,\"pieces\":null}\n");
}

TEST(JsonLines, BoxesKeepTheirTextsAndAnswerTheQuestionAsAScriptIsAnswered) {
  std::vector<std::string> messages;
  JsonBoxes boxes(messages, false);
  EXPECT_EQ(boxes.MsgBox("first", "", Icon::Warning, Buttons::Ok), Answer::Ok);
  EXPECT_EQ(boxes.MsgBox("make it?", "", Icon::Question, Buttons::YesNo), Answer::No);
  EXPECT_EQ(boxes.MsgBox("second", "", Icon::Information, Buttons::Ok), Answer::Ok);
  EXPECT_EQ(messages, (std::vector<std::string>{"first", "second"}));
  std::vector<std::string> told;
  JsonBoxes makeFolder(told, true);
  EXPECT_EQ(makeFolder.MsgBox("make it?", "", Icon::Question, Buttons::YesNo), Answer::Yes);
  EXPECT_EQ(makeFolder.MsgBox("merge?", "", Icon::Question, Buttons::YesNoDefaultNo), Answer::No);
}

TEST(JsonLines, TheResultNamesEverything) {
  EXPECT_EQ(Result_Line({1, {"a\"b"}, {"line"}, {"why", "more"}, "why"}),
            "{\"event\":\"result\",\"ok\":false,\"code\":1,\"written\":[\"a\\\"b\"],"
            "\"lines\":[\"line\"],\"messages\":[\"why\",\"more\"],\"message\":\"why\"}");
}

}  // namespace
}  // namespace tovik::cli

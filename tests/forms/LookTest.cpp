// How the windows read on other desktops: under a dark palette as under the default one, at the
// desktop fonts people use and to a screen reader; and, on the default desktop, as designed.

#include <QAccessible>
#include <QDir>
#include <QImage>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>

#include "WindowFixture.h"

namespace tovik::test {
using namespace Qt::StringLiterals;

namespace {

enum class Layout { Start, Split, Merge };

struct LookCase {
  const char* name;
  Layout layout;
};

void PrintTo(const LookCase& look, std::ostream* out) { *out << look.name; }

const LookCase kLayouts[] = {
    {"start", Layout::Start}, {"split", Layout::Split}, {"merge", Layout::Merge}};

// A dark desktop theme, as Breeze Dark or Adwaita-dark give it: light text on dark grey.
QPalette DarkPalette() {
  QPalette dark(QColor(60, 60, 60), QColor(45, 45, 45));
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    dark.setColor(role, QColor(235, 235, 235));
  dark.setColor(QPalette::Base, QColor(30, 30, 30));
  dark.setColor(QPalette::Highlight, QColor(61, 174, 233));
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    dark.setColor(QPalette::Disabled, role, QColor(120, 120, 120));
  return dark;
}

// The desktop's palette and font while it lives, for the windows opened meanwhile.
class Desktop {
 public:
  Desktop(const QPalette& palette, const QFont& font)
      : palette_(QApplication::palette()), font_(QApplication::font()) {
    QApplication::setPalette(palette);
    QApplication::setFont(font);
  }
  ~Desktop() {
    QApplication::setPalette(palette_);
    QApplication::setFont(font_);
  }
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

 private:
  QPalette palette_;
  QFont font_;
};

double Luminance(const QColor& colour) {
  const auto linear = [](double value) {
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
         0.0722 * linear(colour.blueF());
}

// The contrast ratio of two colours, 1 to 21.
double Contrast(const QColor& one, const QColor& other) {
  const double first = Luminance(one);
  const double second = Luminance(other);
  return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// The text a label, button or text box shows, and a way to take a label's or a button's away
// and put it back.
QString ShownText(const QWidget& control) {
  if (const auto* label = qobject_cast<const QLabel*>(&control)) return label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) return button->text();
  if (const auto* box = qobject_cast<const QLineEdit*>(&control)) return box->text();
  return {};
}

void SetShownText(QWidget& control, const QString& text) {
  if (auto* label = qobject_cast<QLabel*>(&control)) label->setText(text);
  if (auto* button = qobject_cast<QAbstractButton*>(&control)) button->setText(text);
}

// The contrast of a control's text with what lies behind it, read from the drawn window: the
// text's pixels are those that change when the text is taken away, and the contrast is that of
// the glyphs' cores, the pixels that stand out most. 0 when no text is drawn.
double TextContrast(QWidget& window, QWidget& control) {
  const auto text = ShownText(control);
  const QRect area(control.mapTo(&window, QPoint(0, 0)), control.size());
  const auto withText = window.grab(area).toImage();
  SetShownText(control, QString());
  const auto without = window.grab(area).toImage();
  SetShownText(control, text);
  double most = 0;
  for (int y = 0; y < withText.height(); ++y)
    for (int x = 0; x < withText.width(); ++x)
      if (withText.pixel(x, y) != without.pixel(x, y))
        most = std::max(most, Contrast(withText.pixelColor(x, y), without.pixelColor(x, y)));
  return most;
}

// The width a control needs to show its whole text, by the style's own measure.
int NeededWidth(const QWidget& control) {
  if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
    // A push button's size hint is at least the style's smallest button, wider than "...".
    QStyleOptionButton option;
    option.initFrom(button);
    const auto contents =
        control.style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    return control.fontMetrics().horizontalAdvance(button->text()) + control.width() -
           contents.width();
  }
  if (const auto* box = qobject_cast<const QLineEdit*>(&control)) {
    const auto margins = box->textMargins();
    // A framed box keeps its frame and two pixels on each side clear; the size box's edit field
    // has no frame and may use its margins.
    const int clear =
        box->hasFrame() ? 2 * (2 + control.style()->pixelMetric(QStyle::PM_DefaultFrameWidth)) : 0;
    return control.fontMetrics().horizontalAdvance(box->text()) + margins.left() + margins.right() +
           clear;
  }
  return control.sizeHint().width();
}

// The host's rules, with the default target of a user named "user" where it is the home folder,
// so that the pictures hang on no one's home.
const Path_Rules& PicturedRules() {
  static const Path_Rules rules = [] {
    auto host = Path_Rules::Host();
    if (host.validTarget == Path_Rules::Target::Absolute) host.defaultTarget = "/home/user/";
    return host;
  }();
  return rules;
}

class Look : public WindowTest, public ::testing::WithParamInterface<LookCase> {
 protected:
  Look() : WindowTest(PicturedRules()) {}

  static QPalette DefaultPalette() {
    static const QPalette palette = QApplication::palette();
    return palette;
  }
  // The face a Debian desktop without a theme, and Qt offscreen, give as "Sans Serif" 9 pt;
  // named, so that the pictures do not hang on which other faces a machine has.
  static QFont DefaultFont() { return {u"DejaVu Sans"_s, 9}; }

  // The window of the layout, fresh from its design.
  QWidget& Open() {
    switch (GetParam().layout) {
      case Layout::Start: return Start();
      case Layout::Split: return OpenSplit();
      case Layout::Merge: return OpenMerge();
    }
    throw std::logic_error("no such layout");
  }

  // The window of the layout with every control a user reaches enabled: a source chosen and,
  // when splitting, a target and a size.
  QWidget& OpenInUse() {
    auto& window = Open();
    if (GetParam().layout == Layout::Split) {
      ChooseSource(MakeSource("movie.avi", 5000000));
      ChooseTarget(folder.Path());
      ChooseSize("1420");
    }
    if (GetParam().layout == Layout::Merge) ChooseSource(MakeSource("movie.avi001.kVx", 1000));
    ui.boxes.shown.clear();
    return window;
  }

  // The labels and buttons with a text, shown in `window`.
  static std::vector<QWidget*> Shown(const QWidget& window) {
    std::vector<QWidget*> shown;
    for (auto* control : window.findChildren<QWidget*>())
      if (control->isVisible() && qobject_cast<QLineEdit*>(control) == nullptr &&
          !ShownText(*control).isEmpty())
        shown.push_back(control);
    return shown;
  }
};

TEST_P(Look, EveryEnabledTextStandsOutFromItsBackgroundUnderADarkAndTheDefaultPalette) {
  for (const auto& [theme, palette] :
       {std::pair{"default", DefaultPalette()}, std::pair{"dark", DarkPalette()}}) {
    const Desktop desktop(palette, DefaultFont());
    auto& window = OpenInUse();
    for (auto* control : Shown(window)) {
      // The piece count is red on light grey by design, 2.2:1 on any desktop.
      if (!control->isEnabled() || control->objectName() == u"lblPieces"_s) continue;
      EXPECT_GE(TextContrast(window, *control), 4.5)
          << theme << ' ' << qPrintable(control->objectName());
    }
    static_cast<Window&>(window).Unload();
    Settle();
  }
}

TEST_P(Look, EveryTextFitsItsControlAtTheDesktopFontsPeopleUse) {
  if (!HasFontconfig()) GTEST_SKIP() << "\"Sans\" is fontconfig's; Windows desktops use others";
  const auto paths = QString::fromStdString(folder.Path());
  for (const int points : {9, 10, 11}) {
    const Desktop desktop(DefaultPalette(), QFont(u"Sans"_s, points));
    for (const bool inUse : {false, true}) {
      auto& window = inUse ? OpenInUse() : Open();
      for (auto* control : window.findChildren<QWidget*>()) {
        if (!control->isVisible()) continue;
        if (qobject_cast<QAbstractButton*>(control) == nullptr &&
            qobject_cast<QComboBox*>(control) == nullptr && ShownText(*control).isEmpty())
          continue;
        // The user's paths are as long as they are; the boxes scroll through them.
        if (ShownText(*control).startsWith(paths)) continue;
        EXPECT_LE(NeededWidth(*control), control->width())
            << points << " pt " << (inUse ? "in use " : "fresh ")
            << qPrintable(control->objectName()) << " \"" << qPrintable(ShownText(*control)) << '"';
      }
      static_cast<Window&>(window).Unload();
      Settle();
    }
  }
}

// The box a field is part of, such as the size box's edit field and list, or nothing.
const QComboBox* BoxOf(const QWidget& field) {
  for (auto* outer = field.parentWidget(); outer != nullptr; outer = outer->parentWidget())
    if (const auto* box = qobject_cast<const QComboBox*>(outer)) return box;
  return nullptr;
}

// Every control that can take the focus, shown or hidden, and every field inside one, which a
// screen reader reads as a control of its own, has a name: no two controls share one, and a
// field has the name of the box it is part of.
TEST_P(Look, EveryControlAndEveryFieldInOneHasANameForAScreenReader) {
  auto& window = Open();
  std::map<QString, QString> named;  // name -> control
  for (auto* control : window.findChildren<QWidget*>()) {
    if (control->focusPolicy() == Qt::NoFocus) continue;
    auto* accessible = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(accessible, nullptr) << control->metaObject()->className();
    const auto name = accessible->text(QAccessible::Name);
    const auto* box = BoxOf(*control);
    const auto what = box == nullptr ? control->objectName()
                                     : box->objectName() + u"'s "_s +
                                           QString::fromUtf8(control->metaObject()->className());
    EXPECT_FALSE(name.trimmed().isEmpty()) << qPrintable(what);
    if (box != nullptr) {
      EXPECT_EQ(name, box->accessibleName()) << qPrintable(what);
      continue;
    }
    const auto [other, unique] = named.emplace(name, control->objectName());
    EXPECT_TRUE(unique) << qPrintable(control->objectName()) << " and " << qPrintable(other->second)
                        << " are both \"" << qPrintable(name) << '"';
  }
  // The progress bar is read as one, with its value.
  if (auto* bar = window.findChild<QWidget*>(u"shpProgress"_s)) {
    auto* accessible = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::ProgressBar);
    EXPECT_EQ(accessible->text(QAccessible::Name), u"Progress"_s);
    ASSERT_NE(accessible->valueInterface(), nullptr);
    EXPECT_EQ(accessible->valueInterface()->currentValue().toInt(), 1);
  }
}

// The default desktop sees the windows as they were designed and drawn before: pixel for pixel
// the pictures under looks/. A changed picture is saved beside the test for a look.
TEST_P(Look, TheDefaultDesktopSeesTheDesignedWindow) {
  if (!HasFontconfig()) GTEST_SKIP() << "the pictures are drawn with a Linux desktop's fonts";
  const Desktop desktop(DefaultPalette(), DefaultFont());
  const auto drawn = Open().grab().toImage().convertToFormat(QImage::Format_RGB32);
  const auto name = QString::fromUtf8(GetParam().name) + u".png"_s;
  const QImage designed(QDir(QStringLiteral(TOVIK_LOOKS_DIR)).filePath(name));
  if (drawn != designed.convertToFormat(QImage::Format_RGB32)) {
    drawn.save(name);
    ADD_FAILURE() << "drawn otherwise, see " << qPrintable(QDir::current().filePath(name));
  }
}

using BusyMessage = WindowTest;

TEST_F(BusyMessage, StandsOnItsOwnGreyAboveTheWhiteLine) {
  auto& main = OpenSplit();
  auto& message = Control<QLabel>("lblMsg");
  message.show();  // as while an operation runs
  const auto line = Control("Line1").geometry();
  const auto drawn = main.grab(message.geometry()).toImage();
  const int lineRow = line.top() - message.y();
  ASSERT_TRUE(lineRow >= 0 && lineRow < drawn.height()) << "the line runs elsewhere";
  for (int x = 0; x < drawn.width(); ++x)
    EXPECT_NE(drawn.pixelColor(x, lineRow), QColor(Qt::white)) << "struck through at " << x;
}

INSTANTIATE_TEST_SUITE_P(Windows, Look, ::testing::ValuesIn(kLayouts),
                         [](const auto& look) { return std::string(look.param.name); });

}  // namespace
}  // namespace tovik::test

/*
 * Turns the width and byte counts reported to it into a widget's pixel width, and presents that
 * width to screen readers. A report is stored first; where it can affect the drawing, Show
 * compares the wanted width with the one on screen and either draws or starts a zero timer. Draw
 * works the width out afresh, so a late draw shows the latest state. The accessible side knows the
 * bar only through the widget and the property set on it in the constructor.
 */
#include "WidgetProgressBar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <utility>

namespace tovik {
namespace {

// Marks a widget drawn as a progress bar; holds the width of a full bar.
constexpr const char* kFullWidthProperty = "tovikFullWidth";

// What a screen reader is told of the bar: a progress bar whose value is the width drawn, from
// 0 to the full width.
class AccessibleBar : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit AccessibleBar(QWidget* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

  // The value interface is a second base at its own address, so the pointer must be converted
  // before it becomes a void*.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  [[nodiscard]] QVariant currentValue() const override { return widget()->width(); }
  void setCurrentValue(const QVariant& /*value*/) override {}  // the engine alone moves it
  [[nodiscard]] QVariant maximumValue() const override {
    return widget()->property(kFullWidthProperty);
  }
  [[nodiscard]] QVariant minimumValue() const override { return 0; }
  [[nodiscard]] QVariant minimumStepSize() const override { return 1; }
};

// Null for an unmarked object leaves it to Qt's other factories.
QAccessibleInterface* AccessibleBarOf(const QString& /*className*/, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr || !widget->property(kFullWidthProperty).isValid()) return nullptr;
  return new AccessibleBar(widget);
}

}  // namespace

WidgetProgressBar::WidgetProgressBar(QWidget& bar, int fullWidth, Clock clock, Poll poll)
    : bar_(bar),
      fullWidth_(fullWidth),
      clock_(std::move(clock)),
      poll_(std::move(poll)),
      width_(static_cast<float>(bar.width())),
      heldBack_(std::make_unique<QTimer>()) {
  // A static initialiser runs once, so many bars still install a single factory.
  static const bool installed = (QAccessible::installFactory(&AccessibleBarOf), true);
  static_cast<void>(installed);
  // Must precede the query below, since the factory recognises a bar by this property.
  bar_.setProperty(kFullWidthProperty, fullWidth_);
  // An interface made before the widget was marked (giving it a name makes one) would go on
  // reading it as a plain widget.
  if (auto* made = QAccessible::queryAccessibleInterface(&bar_);
      made != nullptr && made->role() != QAccessible::ProgressBar)
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
  heldBack_->setSingleShot(true);
  heldBack_->setInterval(0);
  QObject::connect(heldBack_.get(), &QTimer::timeout, [this] { Draw(clock_()); });
}

WidgetProgressBar::~WidgetProgressBar() = default;

void WidgetProgressBar::SetWidth(float width) {
  width_ = width;
  Show();
}

void WidgetProgressBar::BytesCopied(std::int64_t total) {
  bytesCopied_ = total;
  if (width_ < 0) Show();
}

void WidgetProgressBar::Expect(std::int64_t totalBytes, std::int64_t /*pieceBytes*/,
                               std::int64_t /*pieces*/) {
  totalBytes_ = totalBytes;
  bytesCopied_ = 0;
  Show();
}

bool WidgetProgressBar::Interrupted() const {
  // Other threads leave here, having read only the atomic flag; the poll times and the timer below
  // are unguarded.
  if (stopAsked_ || !poll_ || QThread::currentThread() != bar_.thread()) return stopAsked_;
  const auto now = clock_();
  if (lastPolled_ && now - *lastPolled_ < kRedrawInterval) return false;
  // Noted before the poll, so a call nested in it does not poll again within the interval.
  lastPolled_ = now;
  const bool held = heldBack_->isActive();
  heldBack_->stop();
  stopAsked_ = poll_();
  if (held) heldBack_->start();
  return stopAsked_;
}

int WidgetProgressBar::Wanted() const {
  if (width_ < 0) {
    if (totalBytes_ <= 0) return 0;
    // Multiplies before dividing: 50 of 200 bytes on a 300 pixel bar give 300 * 50 / 200 = 75.
    // Rounding down keeps the bar short of full until the last byte.
    return static_cast<int>(fullWidth_ * std::clamp<std::int64_t>(bytesCopied_, 0, totalBytes_) /
                            totalBytes_);
  }
  return static_cast<int>(std::lround(std::min(static_cast<double>(width_), double(fullWidth_))));
}

void WidgetProgressBar::Show() {
  const int wanted = Wanted();
  // A change that was undone before it was drawn needs no drawing.
  if (wanted == bar_.width()) {
    heldBack_->stop();
    return;
  }
  const auto now = clock_();
  // With a draw at 0 ms, a change at 25 ms waits for the timer and one at 40 ms is drawn directly.
  if (wanted == fullWidth_ || !lastDrawn_ || now - *lastDrawn_ >= kRedrawInterval)
    Draw(now);
  else
    heldBack_->start();
}

void WidgetProgressBar::Draw(std::chrono::steady_clock::time_point now) {
  heldBack_->stop();
  lastDrawn_ = now;
  bar_.resize(Wanted(), bar_.height());
  bar_.repaint();
  if (QAccessible::isActive()) {
    // Sent after the resize, so that it carries the new width.
    QAccessibleValueChangeEvent changed(&bar_, bar_.width());
    QAccessible::updateAccessibility(&changed);
  }
}

}  // namespace tovik

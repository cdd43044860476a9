#include "WidgetProgressBar.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

namespace tovik {

WidgetProgressBar::WidgetProgressBar(QWidget& bar, int fullWidth)
    : bar_(bar), fullWidth_(fullWidth), width_(static_cast<float>(bar.width())) {}

void WidgetProgressBar::SetWidth(float width) {
  width_ = width;
  const double clamped = std::clamp(static_cast<double>(width), 0.0, double(fullWidth_));
  bar_.resize(static_cast<int>(std::lround(clamped)), bar_.height());
  bar_.repaint();
}

}  // namespace tovik

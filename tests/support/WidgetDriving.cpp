/*
 * Opens a combo box's list, clicks an entry and runs what the click queued. The list must be
 * exposed before its rows can be clicked, and hidden again before the events are settled.
 */
#include "WidgetDriving.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QTest>

namespace tovik::test {

void ChooseEntry(QComboBox& box, const char* entry) {
  const int index = box.findText(QString::fromUtf8(entry), Qt::MatchExactly);
  if (index < 0) throw std::runtime_error(std::string("no entry ") + entry);
  box.showPopup();
  auto* list = box.view();
  if (!QTest::qWaitForWindowExposed(list->window()))
    throw std::runtime_error("the list did not open");
  const auto place = list->visualRect(list->model()->index(index, 0)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place);
  if (!QTest::qWaitFor([list] { return !list->isVisible(); }))
    throw std::runtime_error("the list stayed open");
  Settle();
}

void Settle() {
  QCoreApplication::processEvents();
  // Deferred deletes posted outside a running event loop are left over by processEvents, so they
  // are sent explicitly.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace tovik::test

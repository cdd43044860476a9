/*
 * Counts a select-all for the test, then performs it for real.
 */
#include "ScriptedWindowUi.h"

namespace tovik::test {

void ScriptedWindowUi::SelectAll() {
  ScriptedUi::SelectAll();
  real_.SelectAll();
}

}  // namespace tovik::test

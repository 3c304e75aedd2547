/*
 * Folds each report into two sticky clip flags that missing data resets at once.
 */
#include "app_core/views/main/master/peek_indicators.h"

namespace mix {

void PeekIndicators::update(bool noData, const LevelMeterData& data) {
  left = !noData && (left || data.left >= clipLevel);
  right = !noData && (right || data.right >= clipLevel);
}

}  // namespace mix

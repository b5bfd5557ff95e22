#include "BatteryBlocks.h"

#include <algorithm>
#include <cmath>

#include "LiveDisplay.h"

namespace lumora {

namespace {

// The most blocks a reading can stand for: as many as the rated voltage can give.
constexpr double kMostBlocks = 32767;

}  // namespace

BatteryBlocks::Reading BatteryBlocks::reading(double reported, double ratedBatteryVoltage,
                                              bool onMains) {
    const bool perCell = reported < kHighestCellVolts;
    int blocks = LiveDisplay::batteryBlocks(ratedBatteryVoltage);
    if (blocks <= 0) {
        if (!perCell && (learned_ == 0 || (onMains && !learnedOnMains_))) {
            // On battery a block reads less the longer the outage lasts: 12 V, about half charge,
            // is nearer to it than the float charge, which would count too few blocks and show
            // a discharged battery as full.
            const double perBlock = onMains ? kFloatVoltsPerBlock : kDischargeVoltsPerBlock;
            learned_ = int(std::clamp(std::round(reported / perBlock), 1.0, kMostBlocks));
            learnedOnMains_ = onMains;
        }
        // A cell gives the same level in any number of blocks.
        blocks = std::max(learned_, 1);
    }
    return {perCell ? reported * kCellsPerBlock * blocks : reported, blocks};
}

void BatteryBlocks::forget() {
    learned_ = 0;
    learnedOnMains_ = false;
}

}  // namespace lumora

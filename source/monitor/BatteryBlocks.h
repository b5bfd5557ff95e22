#pragma once

namespace lumora {

// How the battery level is worked out on either link: the battery is counted in 12 V blocks, each
// empty at 10 V and full at 14 V. The number of blocks comes from the rated battery voltage. A UPS
// whose rating is not known (none could be read, or it makes no whole block) would otherwise show
// a full battery for ever: its number of blocks is taken from its first reading, the nearest
// whole number at 13.6 V a block on mains (the float charge) or at 12 V a block on battery, and
// the first reading on mains takes the place of one made on battery, which can only be a guess.
//
// Some units report the voltage of one cell (2.06 to 2.50 V on a charged battery) rather than of
// the battery: no battery reads below 3 V, so such a reading is taken times the six cells of each
// block.
class BatteryBlocks {
public:
    // A battery reading as the level is worked out from it.
    struct Reading {
        double volts = 0;  // the whole battery
        int blocks = 0;    // at least one
    };

    // The reading sent, the rated battery voltage (0 when none was read) and whether the utility
    // is present. Learns the number of blocks from the reading when the rating gives none.
    Reading reading(double reported, double ratedBatteryVoltage, bool onMains);

    // A change of link: the next unit may have another battery.
    void forget();

    static constexpr double kHighestCellVolts = 3.0;
    static constexpr int kCellsPerBlock = 6;
    static constexpr double kFloatVoltsPerBlock = 13.6;
    static constexpr double kDischargeVoltsPerBlock = 12.0;

private:
    int learned_ = 0;
    bool learnedOnMains_ = false;
};

}  // namespace lumora

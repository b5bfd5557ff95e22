#pragma once

#include <string>
#include <string_view>

namespace orv {

// What goes to the UPS for a free-text command of the monitor (Cmdtest).
//
// The monitor stores its shutdown command in nine characters, in forms of its own: a "K" or "K0"
// before the minutes ("SK02", "SK02R9999"), the scheduled form beginning with "RS" ("RS02R0030"),
// a delay that may carry a fraction ("S0.5"), blank padding, and a closing carriage return that
// the nine characters may have cut off. A UPS speaking Q1 takes only "S<n>" and "S<n>R<m>" with
// its carriage return, n being ".2" to ".9" or "01" to "10" minutes and m "0001" to "9999"
// minutes. Self-test and query texts ("T", "TL", "CT", "T05", "Q1", ...) are Q1 already.
struct UpsCommandText {
    // The bytes to send, ending in a carriage return when the text was read; the text as given
    // when it was not.
    std::string bytes;
    // False when the text is none of the forms above.
    bool read = false;
};

UpsCommandText q1CommandText(std::string_view monitorText);

}  // namespace orv

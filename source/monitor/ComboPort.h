#pragma once

#include <QString>

namespace lumora {

// What [Mscomm] ComboPort asks for. Every reader of the key goes through classifyComboPort, so a
// hand-edited value means the same thing everywhere: a value that both links would claim (such
// as "15") cannot make them hand over to each other for ever.
struct ComboPortChoice {
    enum Kind { Usb, Serial, Unrecognised } kind = Unrecognised;
    int comPort = 0;  // 1..4 for Serial

    bool operator==(const ComboPortChoice&) const = default;
};

// Contains "5": USB. A trimmed whole number 1 to 4: that COM port. Anything else (empty, missing,
// "0", "7", "abc"): unrecognised, and the link in use stays as it is.
ComboPortChoice classifyComboPort(const QString& value);

}  // namespace lumora

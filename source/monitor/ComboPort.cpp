/*
 * Sorts a hand-edited port setting into a link choice, looking for a 5 first, so "1 5" means USB.
 */
#include "ComboPort.h"

namespace lumora {

ComboPortChoice classifyComboPort(const QString& value) {
    if (value.contains(u'5')) return {ComboPortChoice::Usb, 0};
    const QString trimmed = value.trimmed();
    if (trimmed.size() == 1 && trimmed[0] >= u'1' && trimmed[0] <= u'4')
        return {ComboPortChoice::Serial, trimmed[0].unicode() - u'0'};
    return {};
}

}  // namespace lumora

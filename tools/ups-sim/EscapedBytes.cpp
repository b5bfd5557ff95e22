/*
 * Turns raw bytes into one quoted line of printable ASCII, so that control bytes in the data
 * cannot break a log line.
 */
#include "EscapedBytes.h"

namespace lumora::sim {

QByteArray escapedBytes(QByteArrayView bytes) {
    QByteArray text = "\"";
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '\r':
                text += "\\r";
                break;
            case '\n':
                text += "\\n";
                break;
            case '\t':
                text += "\\t";
                break;
            case '\\':
                text += "\\\\";
                break;
            case '"':
                text += "\\\"";
                break;
            default:
                if (u >= 0x20 && u < 0x7f) {
                    text += c;
                } else {
                    // The hex digits are padded to two: byte 0x07 gives "7" and is written as
                    // \x07, byte 0xE9 as \xe9.
                    text += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0');
                }
        }
    }
    return text + '"';
}

}  // namespace lumora::sim

#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace lumora::sim {

// Bytes as a quoted C-like text for the command log: printable ASCII as it is, \r \n \t \\ \"
// escaped, everything else as \xHH. "S2\r      " stays readable and exact.
QByteArray escapedBytes(QByteArrayView bytes);

}  // namespace lumora::sim

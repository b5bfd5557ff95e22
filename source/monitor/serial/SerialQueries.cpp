/*
 * Turns each kind of query into the exact bytes to be written to the port; a value outside the
 * enumeration gives an empty array.
 */
#include "SerialQueries.h"

namespace lumora {

QByteArray serialQueryBytes(SerialQuery query) {
    switch (query) {
        case SerialQuery::Identification:
            return QByteArrayLiteral("I\r");
        case SerialQuery::Rating:
            return QByteArrayLiteral("F\r");
        case SerialQuery::TemperatureProbe:
            return QByteArrayLiteral("P\r");
        case SerialQuery::Status:
            return QByteArrayLiteral("Q1\r");
    }
    return {};
}

}  // namespace lumora

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

// Which family of USB UPS a device belongs to: Q1 over HID reports, or Q1 over USB string
// descriptors.
enum class UsbFamily { Hid, StringDescriptor };

// orv.conf beside the library: which UPS to open and how. Every key is optional.
//   Device=0665:5161      vendor:product in hexadecimal; without it the first supported UPS
//   Serial=...            with Device: only the unit with this serial number
//   Kind=2                the monitor opens the device as kind 2 (default 1)
//   Transport=hid|string  the family, for a device that is not in the built-in list
//   LanguageId=0x0409     language of the string descriptors
struct OrvSettings {
    std::optional<std::uint16_t> vendor;
    std::optional<std::uint16_t> product;
    std::string serial;
    int kind = 1;
    std::optional<UsbFamily> family;
    std::uint16_t languageId = 0x0409;

    // Lines "Key=value"; blanks around both are ignored, as are empty lines, lines starting
    // with "#" and unknown keys. A value that does not parse leaves the default.
    static OrvSettings parse(std::string_view text);
    // The file; a missing file gives the defaults.
    static OrvSettings load(const std::string& path);
};

// The built-in list of supported UPSes: the family of this USB ID, if it is one of them.
std::optional<UsbFamily> knownFamily(std::uint16_t vendor, std::uint16_t product);

// The folder of the library file that holds anchor ("." when unknown).
std::string libraryFolder(const void* anchor);

}  // namespace orv

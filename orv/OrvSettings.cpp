/*
 * Reads the key=value settings text and answers two lookups that other code needs: the transport
 * family of a listed USB ID, and the folder a loaded library came from. load() hands the whole
 * file to parse(), which starts from the defaults and overwrites a field when a line gives a
 * usable value. Bad lines are skipped silently, so parsing cannot fail, and a later valid line
 * replaces an earlier one.
 */
#include "OrvSettings.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

namespace orv {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The whole text must be hexadecimal digits after an optional 0x: "0x0665" gives 0x0665, while
// "66g" stops early, "10000" exceeds 0xffff and a bare "0x" has no digits, so each gives nothing.
std::optional<std::uint16_t> hex16(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || value > 0xffff)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

OrvSettings OrvSettings::parse(std::string_view text) {
    OrvSettings settings;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        const std::string_view entry = trimmed(line);
        // The view points into line, so it holds only until the next getline; whatever is kept
        // from it has to be copied, as serial is.
        if (entry.empty() || entry[0] == '#') continue;
        const auto equals = entry.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string key = lowered(trimmed(entry.substr(0, equals)));
        const std::string_view value = trimmed(entry.substr(equals + 1));
        if (key == "device") {
            const auto colon = value.find(':');
            if (colon == std::string_view::npos) continue;
            const auto vendor = hex16(value.substr(0, colon));
            const auto product = hex16(value.substr(colon + 1));
            // Vendor and product are set together or not at all. The device matching in UsbQ1Link
            // checks vendor alone before it dereferences product, so half a pair must not get
            // through.
            if (vendor && product) {
                settings.vendor = vendor;
                settings.product = product;
            }
        } else if (key == "serial") {
            settings.serial = std::string(value);
        } else if (key == "kind") {
            // Only these two exact texts count; "02" or "3" leaves the kind as it was.
            if (value == "1" || value == "2") settings.kind = value[0] - '0';
        } else if (key == "transport") {
            const std::string family = lowered(value);
            if (family == "hid") settings.family = UsbFamily::Hid;
            if (family == "string") settings.family = UsbFamily::StringDescriptor;
        } else if (key == "languageid") {
            if (const auto id = hex16(value)) settings.languageId = *id;
        }
    }
    return settings;
}

OrvSettings OrvSettings::load(const std::string& path) {
    std::ifstream file(path);
    if (!file) return {};
    std::ostringstream text;
    text << file.rdbuf();
    return parse(text.str());
}

std::optional<UsbFamily> knownFamily(std::uint16_t vendor, std::uint16_t product) {
    if (vendor == 0x0665 && product == 0x5161) return UsbFamily::Hid;
    if (vendor == 0x0001 && product == 0x0000) return UsbFamily::StringDescriptor;
    return std::nullopt;
}

std::string libraryFolder(const void* anchor) {
    Dl_info info{};
    // dladdr returns 0 when the address belongs to no loaded object, and then the current
    // directory stands in.
    if (dladdr(anchor, &info) == 0 || !info.dli_fname) return ".";
    const std::string file = info.dli_fname;
    const auto slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

}  // namespace orv

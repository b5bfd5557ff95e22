/*
 * Lists HID devices and exchanges raw reports with one of them through hidapi. Listing and opening
 * both initialise the library on first use, and a failed initialisation is tried again at the next
 * call. Opening drops the device held before; without one, reads and writes report failure.
 */
#include "HidapiPrimitives.h"

#include <hidapi/hidapi.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace orv {

namespace {

std::string narrow(const wchar_t* text) {
    std::string out;
    // A null text gives an empty string; a character outside ASCII becomes '?', so 0xE9 is not cut
    // to a stray byte.
    for (; text && *text; ++text) out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return out;
}

}  // namespace

HidapiPrimitives::~HidapiPrimitives() {
    close();
}

bool HidapiPrimitives::init() {
    if (!initialised_) initialised_ = hid_init() == 0;
    return initialised_;
}

std::vector<UsbDeviceEntry> HidapiPrimitives::enumerate() {
    std::vector<UsbDeviceEntry> found;
    if (!init()) return found;
    hid_device_info* list = hid_enumerate(0, 0);
    for (const hid_device_info* d = list; d; d = d->next) {
        if (!d->path) continue;
        found.push_back({d->vendor_id, d->product_id, narrow(d->serial_number), d->path});
    }
    hid_free_enumeration(list);
    return found;
}

OpenStatus HidapiPrimitives::open(const std::string& path) {
    close();
    if (!init()) return OpenStatus::Failed;
    // hidapi does not say why an open failed: ask the file system about the rights first.
    if (::access(path.c_str(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM))
        return OpenStatus::NoPermission;
    device_ = hid_open_path(path.c_str());
    return device_ ? OpenStatus::Opened : OpenStatus::Failed;
}

bool HidapiPrimitives::write(const std::uint8_t* report, std::size_t size) {
    return device_ && hid_write(device_, report, size) == static_cast<int>(size);
}

int HidapiPrimitives::read(std::uint8_t* buffer, std::size_t size, int timeoutMs) {
    if (!device_) return -1;
    // 0 means that no report came in time, -1 that the device failed: HidQ1Channel stops draining
    // on 0 but gives up on a negative.
    return hid_read_timeout(device_, buffer, size, timeoutMs);
}

void HidapiPrimitives::close() {
    if (device_) hid_close(device_);
    device_ = nullptr;
}

// The steady clock keeps a reply's deadline unmoved when the system time is set.
std::int64_t HidapiPrimitives::nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace orv

/*
 * Finds USB devices by reading sysfs and fetches string descriptors from one opened by its device
 * node. Listing needs neither libusb nor rights to the node. Opening gets a file descriptor first
 * and then wraps it in a libusb handle; the context is made at the first open and kept until
 * destruction.
 */
#include "LibusbPrimitives.h"

#include <fcntl.h>
#include <libusb-1.0/libusb.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace orv {

namespace {

// A file that is missing or cannot be read gives an empty line, which enumerate relies on.
std::string firstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

LibusbPrimitives::~LibusbPrimitives() {
    close();
    if (context_) libusb_exit(context_);
}

bool LibusbPrimitives::init() {
    if (context_) return true;
    // Must come before libusb_init, which would otherwise scan for devices itself.
    libusb_set_option(nullptr, LIBUSB_OPTION_NO_DEVICE_DISCOVERY);
    if (libusb_init(&context_) != 0) context_ = nullptr;
    return context_ != nullptr;
}

std::vector<UsbDeviceEntry> LibusbPrimitives::enumerate() {
    std::vector<UsbDeviceEntry> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/bus/usb/devices", error)) {
        const auto dir = entry.path();
        const std::string vendor = firstLine(dir / "idVendor");
        const std::string product = firstLine(dir / "idProduct");
        const std::string bus = firstLine(dir / "busnum");
        const std::string device = firstLine(dir / "devnum");
        // Interface entries such as "1-1:1.0" lack these files and are passed over.
        if (vendor.empty() || product.empty() || bus.empty() || device.empty()) continue;
        try {
            char node[64];
            // Bus "1" and device "5" give /dev/bus/usb/001/005.
            std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", std::stoi(bus),
                          std::stoi(device));
            // sysfs writes the ids in hexadecimal without a prefix: "0010" is 16.
            found.push_back({static_cast<std::uint16_t>(std::stoul(vendor, nullptr, 16)),
                             static_cast<std::uint16_t>(std::stoul(product, nullptr, 16)),
                             firstLine(dir / "serial"), node});
        } catch (...) {
            // A device whose numbers do not read is not one of ours.
        }
    }
    return found;
}

OpenStatus LibusbPrimitives::open(const std::string& path) {
    close();
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0)
        return errno == EACCES || errno == EPERM ? OpenStatus::NoPermission : OpenStatus::Failed;
    if (!init() || libusb_wrap_sys_device(context_, fd_, &handle_) != 0) {
        close();
        return OpenStatus::Failed;
    }
    return OpenStatus::Opened;
}

int LibusbPrimitives::stringDescriptor(std::uint8_t index, std::uint16_t languageId,
                                       std::uint8_t* buffer, int size, int timeoutMs) {
    if (!handle_) return -1;
    // The descriptor type goes in the high byte of the value, the index in the low one: index 2
    // asks for 0x0302.
    const int n = libusb_control_transfer(
        handle_, LIBUSB_ENDPOINT_IN, LIBUSB_REQUEST_GET_DESCRIPTOR,
        static_cast<std::uint16_t>((LIBUSB_DT_STRING << 8) | index), languageId, buffer,
        static_cast<std::uint16_t>(size), static_cast<unsigned>(timeoutMs));
    return n < 0 ? -1 : n;
}

void LibusbPrimitives::close() {
    // The handle goes before the descriptor it works through; libusb does not close a wrapped
    // descriptor, so that is done here.
    if (handle_) libusb_close(handle_);
    handle_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace orv

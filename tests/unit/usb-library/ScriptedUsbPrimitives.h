#pragma once

// Scripted stand-ins for the machine under the USB transports: devices to find, what opening
// them gives, and for HID a queue of input reports on a virtual clock that a read waits on.

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "UsbPrimitives.h"

namespace orv::test {

class ScriptedHid : public HidPrimitives {
public:
    std::vector<UsbDeviceEntry> devices;
    std::map<std::string, OpenStatus> openResults;   // missing: Opened
    std::string openPath;                            // the device open now, empty when none
    std::vector<std::string> opened;                 // every path opened, in order
    std::vector<std::vector<std::uint8_t>> written;  // every output report
    // Input reports of a command: queued once the command and its carriage return are written.
    std::map<std::string, std::vector<std::string>> replies;
    // Milliseconds between two reports of a reply.
    std::int64_t reportGapMs = 10;

    struct Report {
        std::int64_t readyAt;
        std::string bytes;
        bool gone = false;  // the device disappears here
    };
    std::deque<Report> queue;
    std::int64_t now = 0;

    // Queues reports that are already waiting.
    void queueNow(const std::vector<std::string>& reports) {
        for (const auto& r : reports) queue.push_back({now, r});
    }
    void queueGone(std::int64_t afterMs) { queue.push_back({now + afterMs, {}, true}); }

    // The command bytes written since the last carriage return, report ids and padding removed.
    std::vector<std::string> commands;

    std::vector<UsbDeviceEntry> enumerate() override { return devices; }
    OpenStatus open(const std::string& path) override {
        const auto it = openResults.find(path);
        const OpenStatus status = it == openResults.end() ? OpenStatus::Opened : it->second;
        if (status == OpenStatus::Opened) {
            openPath = path;
            opened.push_back(path);
        }
        return status;
    }
    bool write(const std::uint8_t* report, std::size_t size) override {
        if (openPath.empty()) return false;
        written.emplace_back(report, report + size);
        for (std::size_t i = 1; i < size; ++i) {
            const char c = static_cast<char>(report[i]);
            if (c == '\0') continue;
            if (c != '\r') {
                pending_.push_back(c);
                continue;
            }
            commands.push_back(pending_);
            std::int64_t at = now;
            for (const auto& r : replies[pending_]) queue.push_back({at += reportGapMs, r});
            pending_.clear();
        }
        return true;
    }
    int read(std::uint8_t* buffer, std::size_t size, int timeoutMs) override {
        if (openPath.empty()) return -1;
        if (!queue.empty() && queue.front().readyAt <= now + timeoutMs) {
            Report r = queue.front();
            queue.pop_front();
            now = std::max(now, r.readyAt);
            if (r.gone) {
                openPath.clear();
                return -1;
            }
            const std::size_t n = std::min(size, r.bytes.size());
            std::copy(r.bytes.begin(), r.bytes.begin() + static_cast<long>(n), buffer);
            return static_cast<int>(n);
        }
        now += timeoutMs;
        return 0;
    }
    void close() override { openPath.clear(); }
    std::int64_t nowMs() override { return now; }

private:
    std::string pending_;
};

class ScriptedStrings : public StringDescriptorPrimitives {
public:
    std::vector<UsbDeviceEntry> devices;
    std::map<std::string, OpenStatus> openResults;
    std::string openPath;
    // The raw descriptor bytes that each index answers; a missing index fails the transfer.
    std::map<std::uint8_t, std::string> descriptors;
    struct Request {
        std::uint8_t index;
        std::uint16_t languageId;
        int length;
    };
    std::vector<Request> requests;

    std::vector<UsbDeviceEntry> enumerate() override { return devices; }
    OpenStatus open(const std::string& path) override {
        const auto it = openResults.find(path);
        const OpenStatus status = it == openResults.end() ? OpenStatus::Opened : it->second;
        if (status == OpenStatus::Opened) openPath = path;
        return status;
    }
    int stringDescriptor(std::uint8_t index, std::uint16_t languageId, std::uint8_t* buffer,
                         int size, int) override {
        requests.push_back({index, languageId, size});
        const auto it = descriptors.find(index);
        if (openPath.empty() || it == descriptors.end()) return -1;
        const int n = std::min<int>(size, static_cast<int>(it->second.size()));
        std::copy(it->second.begin(), it->second.begin() + n, buffer);
        return n;
    }
    void close() override { openPath.clear(); }

    // A string descriptor holding text in UTF-16LE.
    static std::string descriptor(const std::string& text) {
        std::string d;
        d.push_back(static_cast<char>(2 + 2 * text.size()));
        d.push_back('\x03');
        for (const char c : text) {
            d.push_back(c);
            d.push_back('\0');
        }
        return d;
    }
};

}  // namespace orv::test

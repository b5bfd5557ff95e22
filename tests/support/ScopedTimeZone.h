#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace lumora {

// Sets the process's time zone (TZ) for the life of the object and puts back the one before.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* before = std::getenv("TZ")) before_ = before;
        set(zone);
    }
    ~ScopedTimeZone() {
        if (before_) {
            set(before_->c_str());
        } else {
            unsetenv("TZ");
            tzset();
        }
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

    // Central European time with its summer time, as a POSIX rule (no zone database needed):
    // in 2026 summer time begins on 29 March at 02:00 and ends on 25 October at 03:00.
    static constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

private:
    static void set(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

    std::optional<std::string> before_;
};

}  // namespace lumora

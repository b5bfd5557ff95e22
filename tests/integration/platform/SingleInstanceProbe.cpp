// Starts the way the monitor's main() does as far as the single instance goes: a second start asks
// the first to restore and ends with 0 (1 when nobody acknowledged); the first start prints
// "primary", then "restored" for each restore request, until it is ended.
#include <QCoreApplication>
#include <cstdio>

#include "RealClock.h"
#include "SingleInstance.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    lumora::RealClock clock;
    lumora::SingleInstance instance(clock);
    if (!instance.tryBecomePrimary()) return instance.sendRestore() ? 0 : 1;

    QObject::connect(&instance, &lumora::SingleInstance::restoreRequested, [] {
        std::printf("restored\n");
        std::fflush(stdout);
    });
    std::printf("primary\n");
    std::fflush(stdout);
    return app.exec();
}

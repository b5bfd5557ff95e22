/*
 * Drives OrvUsbDevice against three kinds of library path: one that cannot be loaded, a stub that
 * lacks Cmdtest, and the real library pointed at a simulator socket that does not exist. The
 * checks cover the ok flag, the error text and the caller's buffers, which carry old content into
 * a call so that kept bytes show up afterwards.
 */
#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "UsbLibrary.h"

namespace lumora {
namespace {

TEST(OrvUsbDevice, MissingLibraryFailsEveryCallWithAReason) {
    OrvUsbDevice device(QStringLiteral("/nonexistent/folder/liborv.so"));
    QByteArray ack = "I1", reply, result, empty;
    // The braced list makes all five calls, in order, before the first check runs.
    for (const UsbCallResult& r :
         {device.hidHandle(2), device.cmdOutput(2, ack), device.cmdInput(reply, result),
          device.cmdtest("S2\r", empty), device.closeHandleDevice()}) {
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(QStringLiteral("could not be loaded")))
            << r.error.toStdString();
    }
    EXPECT_EQ(ack, "I1");
}

TEST(OrvUsbDevice, RelativePathIsNeverSearched) {
    OrvUsbDevice device(QStringLiteral("liborv.so"));
    const UsbCallResult r = device.hidHandle(1);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("not absolute")));
}

TEST(OrvUsbDevice, MissingFunctionFailsOnlyItsOwnCall) {
    OrvUsbDevice device(QStringLiteral(PARTIAL_STUB_PATH));
    EXPECT_EQ(device.hidHandle(2).value, 20);

    QByteArray empty;
    const UsbCallResult missing = device.cmdtest("SK02R9999", empty);
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.error.contains(QStringLiteral("Cmdtest")));

    // The buffers come back at their fixed sizes; what the library left alone is kept.
    QByteArray ack = "I1";
    ASSERT_TRUE(device.cmdOutput(UsbCommand::RatingQuery, ack).ok);
    EXPECT_EQ(ack, "31");
    // One character is padded with a space to the two of an acknowledgement; the stub then writes
    // only the first, '8'.
    QByteArray shortAck = "x";
    device.cmdOutput(8, shortAck);
    EXPECT_EQ(shortAck, "8 ");

    // The stub's five bytes "(stub" replace "#prev", leaving "ious reply" behind them. The result
    // is cut to six characters, all of which "sucess" overwrites.
    QByteArray reply = "#previous reply";
    QByteArray result = "failed and more";
    ASSERT_TRUE(device.cmdInput(reply, result).ok);
    EXPECT_EQ(reply.size(), kDeviceReplySize);
    EXPECT_EQ(reply, QByteArray("(stubious reply").leftJustified(50, ' '));
    EXPECT_EQ(result, "sucess");
    EXPECT_EQ(device.closeHandleDevice().value, 7);
    // Without the rights hint the library simply names no denied device.
    EXPECT_EQ(device.deniedDevice(), QString());
}

TEST(OrvUsbDevice, SimulatorBuildWithoutSimulatorHasNoDevice) {
    // The variable is process-wide, so it is removed at the end; EXPECT checks, unlike ASSERT,
    // still reach that line after a failure.
    qputenv("LUMORA_UPS_SIM_SOCKET", "/nonexistent/ups-sim.sock");
    OrvUsbDevice device(QStringLiteral(ORV_LIBRARY_PATH));
    EXPECT_EQ(device.hidHandle(2).value, 0);
    EXPECT_EQ(device.hidHandle(1).value, 0);
    QByteArray ack = "I1";
    device.cmdOutput(UsbCommand::IdentityQuery, ack);
    EXPECT_EQ(ack, "I0");
    ack = "F1";
    device.cmdOutput(UsbCommand::RatingQuery, ack);
    EXPECT_EQ(ack, "F0");
    QByteArray reply = "#kept", result = "sucess";
    device.cmdInput(reply, result);
    EXPECT_EQ(reply, QByteArray("#kept").leftJustified(50, ' '));
    EXPECT_EQ(result, "failed");
    EXPECT_TRUE(device.closeHandleDevice().ok);
    qunsetenv("LUMORA_UPS_SIM_SOCKET");
}

}  // namespace
}  // namespace lumora

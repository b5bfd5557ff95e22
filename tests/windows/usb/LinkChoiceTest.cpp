// Choosing a link in the settings window, on the virtual clock: the chosen link starts also when
// start-up could start none, and a running link follows the choice without a second start.

#include <QAbstractButton>
#include <QComboBox>
#include <QRegularExpression>
#include <memory>

#include "UpsSettingsWindow.h"
#include "UsbFixture.h"

using namespace lumora;
using namespace lumora::test;

namespace {

constexpr int kUsbEntry = 4;  // the port list: COM1..COM4, USB

class LinkChoiceTest : public UsbFixture {
protected:
    LinkChoiceTest() {
        context.linkChosen = [this] { links().linkChosen(); };
    }
    // Opens the settings window, picks the list entry and presses OK.
    void choose(int entry) {
        window_ = std::make_unique<UpsSettingsWindow>(context, nullptr);
        window_->show();
        window_->findChild<QComboBox*>(QStringLiteral("ComboPort"))->setCurrentIndex(entry);
        window_->findChild<QAbstractButton*>(QStringLiteral("Image5"))->click();
    }
    // A hand-edited ComboPort that names no link: start-up starts none. (Without any ComboPort,
    // a first start, the monitor starts on USB.)
    void startWithoutALink() {
        dir.write(QStringLiteral("UpsConfigure.ini"), QByteArray("[Mscomm]\nComboPort=9\n"));
        start();
        EXPECT_EQ(messages.texts(), QStringList{"Invalid port number"});
        EXPECT_FALSE(links().linkRunning());
    }

    std::unique_ptr<UpsSettingsWindow> window_;
};

}  // namespace

TEST_F(LinkChoiceTest, UsbChosenAfterAStartWithoutAPortConnectsAndPolls) {
    startWithoutALink();
    clock.advance(10'000);  // nothing runs, and nothing waits for a restart
    EXPECT_TRUE(device->calls.isEmpty());

    choose(kUsbEntry);
    EXPECT_EQ(ini("Mscomm", "ComboPort"), "5");
    // The connect retry a second later, its handshake, then the first poll.
    clock.advance(UsbLink::kConnectIntervalMs + 2000 + UsbLink::kPollIntervalMs);
    EXPECT_TRUE(state.isUsb());
    EXPECT_TRUE(on("T_commandQ1"));
    EXPECT_TRUE(shown("PicConnect"));
    EXPECT_EQ(label("LblJiXing"), "LX-1000");
    EXPECT_EQ(events(), QStringList{"UPS is Connect"});
    EXPECT_TRUE(serial.calls.isEmpty());
}

TEST_F(LinkChoiceTest, AComPortChosenAfterAStartWithoutAPortStartsTheSerialLink) {
    startWithoutALink();
    choose(1);
    EXPECT_EQ(ini("Mscomm", "ComboPort"), "2");
    EXPECT_FALSE(state.isUsb());
    EXPECT_EQ(serial.calls, QStringList{"startSerial 2"});
    clock.advance(10'000);
    EXPECT_FALSE(on("T_Connect"));
    EXPECT_TRUE(device->calls.isEmpty());
}

TEST_F(LinkChoiceTest, ARunningLinkFollowsTheChoiceWithoutASecondStart) {
    connectAndPoll();
    const auto identities = [this] {
        return device->calls.filter(QRegularExpression(QStringLiteral("^CmdOutput 2 "))).size();
    };
    const qsizetype before = identities();
    choose(kUsbEntry);  // the link in use again: nothing changes
    clock.advance(UsbLink::kPollIntervalMs);
    EXPECT_FALSE(on("T_Connect"));
    EXPECT_EQ(identities(), before);

    choose(2);  // COM3: the poll hands over at its next tick, once
    EXPECT_TRUE(serial.calls.isEmpty());
    clock.advance(UsbLink::kPollIntervalMs);
    EXPECT_EQ(serial.calls.filter(QStringLiteral("startSerial")), QStringList{"startSerial 3"});
    EXPECT_FALSE(state.isUsb());
}

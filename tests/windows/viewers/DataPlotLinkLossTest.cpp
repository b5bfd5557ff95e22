#include <QLabel>

#include "PaintPictureWindow.h"
#include "SerialFixture.h"

namespace lumora {
namespace {

// The serial link loss resets the temperature caption of the open data plot; the plot's next
// tick writes it again from the link's values.
using DataPlotOnSerialLink = test::SerialFixture;

TEST_F(DataPlotOnSerialLink, ASerialLinkLossResetsTheDataPlotTemperatureCaption) {
    windows.registerWindow(QStringLiteral("frmPaintPicture"), [this](QWidget* owner) {
        return new PaintPictureWindow(
            clock, state, [] { return 0.0; }, owner);
    });
    connectAndPoll();
    QWidget* plot = windows.showShared(QStringLiteral("frmPaintPicture"));
    ASSERT_NE(plot, nullptr);
    auto* caption = plot->findChild<QLabel*>(QStringLiteral("LblTemperature"));
    // Without a sensor the plot itself only ever writes the empty text here.
    s().TemperatureSupported = false;
    clock.advance(1000);
    ASSERT_EQ(caption->text(), QString());

    port.clearReplies();
    answerStatus(QByteArray());
    ASSERT_TRUE(runUntil([&] { return events().contains(QStringLiteral("UPS is disconnect")); }));
    EXPECT_EQ(caption->text(), QStringLiteral("0F"));
    clock.advance(1000);
    EXPECT_EQ(caption->text(), QString());
    plot->close();
}

}  // namespace
}  // namespace lumora

// What the shown main window paints while the UPS says the same thing poll after poll: the new
// second of the clock, and nothing else. A window on the screen all day should not redraw
// meters, pictures or labels that look as they did.

#include "LabelImage.h"
#include "PaintCount.h"
#include "SerialFixture.h"
#include "UsbFixture.h"

#include <QLabel>

using namespace lumora;
using namespace lumora::test;

namespace {

// Shows the window of a harness whose UPS answers the same on every poll, lets two polls settle
// the display and counts what 20 seconds (five polls) paint.
void expectOnlyTheClockPaints(MonitorHarness& h) {
    MainForm& f = h.form();
    f.show();
    h.clock.advance(8000);
    PaintCount paints(f);
    h.clock.advance(20'000);
    // The clock's time label turns once a second and is drawn on its own, nothing under it with
    // it; it looks as a plain label showing the time would.
    QLabel* time = f.findChild<QLabel*>(QStringLiteral("lblTime"));
    const int clock = paints.painted.take(paintName(time));
    EXPECT_GE(clock, 19);
    EXPECT_LE(clock, 21);
    for (const QWidget* under = time->parentWidget(); under; under = under->parentWidget())
        EXPECT_EQ(paints.painted.take(paintName(under)), 0) << paintName(under).toStdString();
    EXPECT_TRUE(paints.painted.isEmpty()) << paints.listed();
    EXPECT_EQ(time->text(), h.clock.wallNow().toString(QStringLiteral("HH:mm:ss")));
    EXPECT_TRUE(labelImage(*time) == plainLabelImage(*time, time->text()));
}

}  // namespace

TEST(ShownWindowPaints, OnlyTheClockWhileTheUpsSaysTheSame) {
    {
        SCOPED_TRACE("USB, on the utility");
        UsbHarness h;
        h.connectAndPoll();
        expectOnlyTheClockPaints(h);
    }
    for (const char* bits : {"00001000", "10101000"}) {
        SCOPED_TRACE(std::string("serial, status bits ") + bits);  // the second: on battery
        SerialHarness h;
        StatusFields fields;
        fields.bits = bits;
        h.answerStatus(fields);
        h.connectAndPoll();
        expectOnlyTheClockPaints(h);
    }
}

// What the operating-mode slot of the state panel shows, as rendered on a shown main window: the
// pictures of one slot lie on top of each other, so the one the user sees is the one on top.

#include <QApplication>
#include <QStyle>

#include "LiveStatusPanel.h"
#include "Pictures.h"
#include "SerialFixture.h"
#include "UsbFixture.h"

using namespace lumora;
using namespace lumora::test;

namespace {

const QStringList kModeSlot = {"PicNormalMode", "PicBatteryMode", "PicBypass", "PicBoostBuck",
                               "picAVR"};

// Where a picture's own pixels stand inside the state frame (inside its rounded border).
QRect pictureInterior(const QLabel& label) {
    const QSize size = picture(label.objectName()).size();
    const QRect drawn =
        QStyle::alignedRect(label.layoutDirection(), label.alignment(), size, label.contentsRect());
    return drawn.translated(label.pos()).adjusted(4, 4, -4, -4);
}

// The mode slot as rendered: the first of kModeSlot whose picture it shows, pixel for pixel.
QString seenModePicture(LiveStatusPanel& panel) {
    const QLabel* anyShown = nullptr;
    for (const QString& name : kModeSlot)
        if (const QLabel* l = panel.pictureNamed(name); l && l->isVisible()) anyShown = l;
    if (!anyShown) return QStringLiteral("nothing");
    const QRect area = pictureInterior(*anyShown);
    const QImage seen =
        panel.stateFrame->grab(area).toImage().convertToFormat(QImage::Format_ARGB32);
    for (const QString& name : kModeSlot) {
        const QImage own = picture(name)
                               .toImage()
                               .convertToFormat(QImage::Format_ARGB32)
                               .copy(area.translated(-area.topLeft() + QPoint(4, 4)));
        if (own == seen) return name;
    }
    return QStringLiteral("a mixture");
}

// The fill colour of the slot as rendered, beside its text.
QColor seenModeFill(LiveStatusPanel& panel) {
    for (const QString& name : kModeSlot)
        if (const QLabel* l = panel.pictureNamed(name); l && l->isVisible()) {
            const QRect area = pictureInterior(*l);
            return panel.stateFrame->grab(area).toImage().pixelColor(2, area.height() / 2);
        }
    return {};
}

QColor fillOf(const char* name) {
    const QImage image = picture(QString::fromLatin1(name)).toImage();
    return image.pixelColor(6, image.height() / 2);
}

void showWindow(MainForm& form) {
    form.restoreWindow();
    QApplication::processEvents();
}

}  // namespace

TEST(OperatingModePicture, DuringAnOutageTheBatteryIsSeenOnUsb) {
    for (const QStringList& script :
         {QStringList{"utility fail", "bypass on"}, QStringList{"utility fail", "boost on"},
          QStringList{"kind 2", "utility fail", "boost on"}}) {
        SCOPED_TRACE(script.join(", ").toStdString());
        UsbHarness h;
        for (const QString& line : script) ASSERT_TRUE(h.device->script(line));
        h.connectAndPoll();
        showWindow(h.form());
        EXPECT_EQ(seenModePicture(*h.form().panel()), "PicBatteryMode");

        h.ups("utility ok");  // the line is back: the battery picture goes
        h.clock.advance(UsbLink::kPollIntervalMs);
        EXPECT_NE(seenModePicture(*h.form().panel()), "PicBatteryMode");
    }
}

TEST(OperatingModePicture, DuringAnOutageTheBatteryIsSeenOnTheSerialLink) {
    for (const char* bits : {"10000000", "10100000", "10001000"}) {
        SCOPED_TRACE(bits);
        SerialHarness h;
        StatusFields status;
        status.bits = bits;
        h.answerStatus(status);
        h.connectAndPoll();
        showWindow(h.form());
        EXPECT_EQ(seenModePicture(*h.form().panel()), "PicBatteryMode");
    }
}

// An unregulated line is the UPS's normal state: it looks like the normal line, not a warning.
TEST(OperatingModePicture, AnUnregulatedLineLooksLikeTheNormalState) {
    UsbHarness h;
    h.ups("bypass on");
    h.connectAndPoll();
    showWindow(h.form());
    ASSERT_TRUE(h.shown("PicBypass"));
    const QColor seen = seenModeFill(*h.form().panel());
    EXPECT_EQ(seen, fillOf("PicNormalMode"));
    for (const char* warning : {"PicAcFail", "PicBatteryLow", "PicUpsBad", "PicBatteryMode"})
        EXPECT_NE(seen, fillOf(warning)) << warning;
}

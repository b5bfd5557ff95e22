#include <QLabel>

#include "PaintPictureWindow.h"
#include "StripChart.h"
#include "UsbFixture.h"

namespace lumora::test {
namespace {

// The data plot beside the real USB link: what it draws must not reach the history.
using DataPlotOnUsbLink = UsbFixture;

TEST_F(DataPlotOnUsbLink, TheHistoryKeepsWhatTheUpsSaidWhileThePlotIsOpen) {
    setIni("DataRecord", "HistoryZiLiao", "1");
    setIni("DataRecord", "HistoryTimerDelay", "1");
    ups("set input 291");
    ups("set output 140");
    connectAndPoll();
    PaintPictureWindow plot(clock, state, [] { return 0.0; });
    const qsizetype before = historyRows().size();
    clock.advance(8000);
    const QStringList rows = historyRows().mid(before);
    ASSERT_GE(rows.size(), 6);
    for (const QString& row : rows) {
        EXPECT_TRUE(row.contains("291")) << row.toStdString();
        EXPECT_TRUE(row.contains("140")) << row.toStdString();
    }
    EXPECT_EQ(status().inputVoltage.trimmed(), "291");
    // The plot itself keeps its lines within its range.
    EXPECT_EQ(plot.findChild<QLabel*>("LblInputVoltage")->text(), "280 V");
    EXPECT_EQ(plot.chart(2)->ring()[0], 160);
}

}  // namespace
}  // namespace lumora::test

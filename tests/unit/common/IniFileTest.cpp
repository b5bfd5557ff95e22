#include "IniFile.h"
#include "TempFolder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace lumora;
using lumora::test::TempFolder;

TEST(ReadIni, PrivateProfileSemantics) {
    TempFolder dir;
    dir.write("UpsConfigure.ini",
              "; comment\r\n[Mscomm]\r\nComboPort=5\r\n  Spaced Key  =  padded value  \r\n"
              "[AlarmMessage]\r\nNormalMessage=UPS is  Normal !\r\nQuoted=\"a b\"\r\nEmpty=\r\n"
              "broken line without equals\r\nAfter=kept\r\n");
    const QString f = dir.ini();
    struct Case { const char* section; const char* key; const char* expected; };
    const Case cases[] = {
        {"Mscomm", "ComboPort", "5"},
        {"MSCOMM", "comboport", "5"},  // names match without regard to case
        {"Mscomm", "Spaced Key", "padded value"},
        {"AlarmMessage", "NormalMessage", "UPS is  Normal !"},  // inner double blank kept
        {"AlarmMessage", "Quoted", "a b"},
        {"AlarmMessage", "Empty", ""},
        {"AlarmMessage", "After", "kept"},  // a broken line does not end the section
        {"AlarmMessage", "ComboPort", ""},  // key of another section
        {"Schema", "ShutDown", ""},         // missing section
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadIni(f, c.section, c.key, ""), QString::fromUtf8(c.expected))
            << c.section << "/" << c.key;
    EXPECT_EQ(ReadIni(dir.file("missing.ini"), "Mscomm", "ComboPort", ""), "");
    EXPECT_EQ(ReadIni(dir.file("missing.ini"), "Mscomm", "ComboPort", "dflt"), "dflt");
}

TEST(ReadIni, CutsLongValuesTo253Characters) {
    TempFolder dir;
    const QByteArray longValue(300, 'x');
    dir.write("UpsConfigure.ini", "[S]\nK=" + longValue + "\n");
    EXPECT_EQ(ReadIni(dir.ini(), "S", "K", ""), QString(253, u'x'));
}

TEST(WriteIni, CreatesReplacesAndKeepsOtherLines) {
    TempFolder dir;
    const QString f = dir.ini();
    EXPECT_EQ(WriteIni(f, "Schema", "Close", "0"), "1");
    EXPECT_EQ(ReadIni(f, "Schema", "Close", ""), "0");

    dir.write("UpsConfigure.ini", "; keep me\n[Schema]\nshutdown=1\ngarbage ]][[\n\n[Other]\nA=1\n");
    EXPECT_EQ(WriteIni(f, "SCHEMA", "ShutDown", "0"), "1");
    EXPECT_EQ(WriteIni(f, "Schema", "SaveList", "1"), "1");
    EXPECT_EQ(WriteIni(f, "New", "Key", "v"), "1");
    EXPECT_EQ(dir.read("UpsConfigure.ini"),
              "; keep me\n[Schema]\nshutdown=0\ngarbage ]][[\nSaveList=1\n\n[Other]\nA=1\n\n[New]\nKey=v\n");
}

TEST(WriteIni, RefusesLineBreaksAndUnwritableFolders) {
    TempFolder dir;
    const QString f = dir.ini();
    EXPECT_EQ(WriteIni(f, "Schema", "ShutDown", "1\n[Schema]\nShutDown=1"), "0");
    EXPECT_EQ(WriteIni(f, "Schema", "ShutDown", "1\r"), "0");
    EXPECT_FALSE(QFile::exists(f));
    EXPECT_EQ(WriteIni(dir.file("no/such/folder/UpsConfigure.ini"), "Schema", "Close", "0"), "0");
}

TEST(WriteIni, TwoProcessesWritingAtOnceLoseNothing) {
    TempFolder dir;
    const QString f = dir.ini();
    constexpr int kKeys = 60;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int i = 0; i < kKeys; ++i) WriteIni(f, "Closer", QStringLiteral("K%1").arg(i), "c");
        _exit(0);
    }
    for (int i = 0; i < kKeys; ++i) WriteIni(f, "Monitor", QStringLiteral("K%1").arg(i), "m");
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    for (int i = 0; i < kKeys; ++i) {
        EXPECT_EQ(ReadIni(f, "Closer", QStringLiteral("K%1").arg(i), ""), "c") << i;
        EXPECT_EQ(ReadIni(f, "Monitor", QStringLiteral("K%1").arg(i), ""), "m") << i;
    }
}

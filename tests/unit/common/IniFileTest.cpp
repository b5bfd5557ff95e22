/*
 * Runs ReadIni and WriteIni against real files, with a fresh TempFolder for each test or case. The
 * usual path is to put raw bytes on disk, call one of the two functions, then compare the value
 * read back or the exact bytes left behind. WriteIni answers with the strings "1" and "0", and why
 * it refused is checked through CategoryMessages, which collects the lines of the category
 * lumora.ini. Some tests fork a child, so that a write comes from a process that shares the file
 * but no memory with the reader.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QLoggingCategory>
#include <functional>

#include "CategoryMessages.h"
#include "IniFile.h"
#include "TempFolder.h"

using namespace lumora;
using lumora::test::CategoryMessages;
using lumora::test::TempFolder;

namespace {

// Sets a file's modification time (the access time is left alone).
void setModified(const QString& file, const timespec& when) {
    // UTIME_OMIT in the nanoseconds makes utimensat ignore the first entry, seconds included. The
    // second entry carries full nanoseconds, which the case that differs by one nanosecond relies
    // on.
    const timespec times[2] = {{0, UTIME_OMIT}, when};
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
}

}  // namespace

TEST(ReadIni, PrivateProfileSemantics) {
    TempFolder dir;
    // Blanks around a key and its value are dropped, and so is the pair of quotes around a value,
    // while blanks inside stay: "  Spaced Key  =  padded value  " is found as "Spaced Key" with
    // "padded value".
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
    // With "" as the fallback, an empty value and a missing key look alike here.
    for (const Case& c : cases)
        EXPECT_EQ(ReadIni(f, c.section, c.key, ""), QString::fromUtf8(c.expected))
            << c.section << "/" << c.key;
    EXPECT_EQ(ReadIni(dir.file("missing.ini"), "Mscomm", "ComboPort", ""), "");
    // A fallback other than "" proves that the result comes from the argument.
    EXPECT_EQ(ReadIni(dir.file("missing.ini"), "Mscomm", "ComboPort", "dflt"), "dflt");
}

// Of the 300 characters in the file, the first 253 are returned and the other 47 are dropped
// without an error.
TEST(ReadIni, CutsLongValuesTo253Characters) {
    TempFolder dir;
    const QByteArray longValue(300, 'x');
    dir.write("UpsConfigure.ini", "[S]\nK=" + longValue + "\n");
    EXPECT_EQ(ReadIni(dir.ini(), "S", "K", ""), QString(253, u'x'));
}

TEST(WriteIni, CreatesReplacesAndKeepsOtherLines) {
    TempFolder dir;
    const QString f = dir.ini();
    // No file exists yet, so this write has to create the file, the section and the key.
    EXPECT_EQ(WriteIni(f, "Schema", "Close", "0"), "1");
    EXPECT_EQ(ReadIni(f, "Schema", "Close", ""), "0");

    dir.write("UpsConfigure.ini", "; keep me\n[Schema]\nshutdown=1\ngarbage ]][[\n\n[Other]\nA=1\n");
    // Section and key match without regard to case, and only the value is replaced: the line keeps
    // its spelling and becomes shutdown=0.
    EXPECT_EQ(WriteIni(f, "SCHEMA", "ShutDown", "0"), "1");
    // A new key goes after the last line of its section that is not blank, here the garbage line,
    // so the blank line before [Other] still separates the sections.
    EXPECT_EQ(WriteIni(f, "Schema", "SaveList", "1"), "1");
    // A new section goes to the end of the file, after a blank line.
    EXPECT_EQ(WriteIni(f, "New", "Key", "v"), "1");
    EXPECT_EQ(dir.read("UpsConfigure.ini"),
              "; keep me\n[Schema]\nshutdown=0\ngarbage ]][[\nSaveList=1\n\n[Other]\nA=1\n\n[New]\nKey=v\n");
}

TEST(WriteIni, RefusesLineBreaksAndUnwritableFolders) {
    TempFolder dir;
    const QString f = dir.ini();
    // Written as it stands, this value would become three lines, and later reads would take the
    // last two for a section and a key.
    EXPECT_EQ(WriteIni(f, "Schema", "ShutDown", "1\n[Schema]\nShutDown=1"), "0");
    EXPECT_EQ(WriteIni(f, "Schema", "ShutDown", "1\r"), "0");
    // The refusals come before anything is created, so not even an empty file is left.
    EXPECT_FALSE(QFile::exists(f));
    EXPECT_EQ(WriteIni(dir.file("no/such/folder/UpsConfigure.ini"), "Schema", "Close", "0"), "0");
}

// If one process read the file before the other's write and stored its own text after it, the
// other's key would be lost. Both therefore write 60 keys to the same file, each in its own
// section, and all 120 must be there at the end.
TEST(WriteIni, TwoProcessesWritingAtOnceLoseNothing) {
    TempFolder dir;
    const QString f = dir.ini();
    constexpr int kKeys = 60;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int i = 0; i < kKeys; ++i) WriteIni(f, "Closer", QStringLiteral("K%1").arg(i), "c");
        // _exit ends the child without running destructors, so its copy of dir does not act on the
        // folder the parent still uses, and the child does not go on with the remaining tests.
        _exit(0);
    }
    for (int i = 0; i < kKeys; ++i) WriteIni(f, "Monitor", QStringLiteral("K%1").arg(i), "m");
    int status = 0;
    // The child must have finished before its keys are read, or the loop below could miss late
    // ones.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    for (int i = 0; i < kKeys; ++i) {
        EXPECT_EQ(ReadIni(f, "Closer", QStringLiteral("K%1").arg(i), ""), "c") << i;
        EXPECT_EQ(ReadIni(f, "Monitor", QStringLiteral("K%1").arg(i), ""), "m") << i;
    }
}

// A reader keeps what it has parsed, so each way another program or an editor can change the
// file must show at the very next read, also when size and time give nothing away.
TEST(ReadIni, SeesEveryChangeAtTheNextRead) {
    TempFolder dir;
    const QString f = dir.ini();
    // The fraction of a second leaves room for the later step of one nanosecond: 123'456'790 is
    // still a valid tv_nsec.
    const timespec old = {1'600'000'000, 123'456'789};
    struct Change {
        const char* how;
        std::function<void(const QByteArray& text)> apply;
    };
    const Change changes[] = {
        {"the closer writes through its own process",
         [&](const QByteArray&) {
             // A write by this process could refresh what its reader keeps; a write in a child
             // cannot, so the next read here has to notice the change from the file itself.
             const pid_t child = fork();
             // The value 2 is fixed, unlike the text the other changes receive, so this change
             // must stay first in the table, where expected goes from 1 to 2.
             if (child == 0) _exit(WriteIni(f, "Schema", "ShutDown", "2") == "1" ? 0 : 1);
             int status = 0;
             waitpid(child, &status, 0);
         }},
        {"an editor renames a file of the same size and time over it",
         [&](const QByteArray& text) {
             dir.write("new.ini", text);
             // The time is set before the rename, so the file appears under its final name with
             // the old size and time already in place. It is still a different file, with its own
             // inode.
             setModified(dir.file("new.ini"), old);
             ASSERT_EQ(::rename(QFile::encodeName(dir.file("new.ini")).constData(),
                                QFile::encodeName(f).constData()),
                       0);
         }},
        {"an editor rewrites it in place with the same size and time",
         [&](const QByteArray& text) {
             dir.write("UpsConfigure.ini", text);
             // The modification time is put back, but the system updates the file's change time on
             // such a call, and utimensat cannot set that one.
             setModified(f, old);
         }},
        {"it is rewritten in place one nanosecond later",
         [&](const QByteArray& text) {
             dir.write("UpsConfigure.ini", text);
             setModified(f, {old.tv_sec, old.tv_nsec + 1});
         }},
    };
    dir.write("UpsConfigure.ini", "[Schema]\nShutDown=1\n");
    // The four changes write 2, 3, 4 and 5. One digit each keeps the file's size the same; a tenth
    // value would change it and weaken the cases that depend on equal size.
    int expected = 1;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.how);
        // The reader has parsed a file that changed long ago.
        setModified(f, old);
        // This read makes the reader parse the current text, so there is an outdated value it
        // could wrongly return after the change.
        ASSERT_EQ(ReadIni(f, "Schema", "ShutDown", ""), QString::number(expected));
        change.apply("[Schema]\nShutDown=" + QByteArray::number(++expected) + "\n");
        EXPECT_EQ(ReadIni(f, "Schema", "ShutDown", ""), QString::number(expected));
        // The second read checks that the value also holds once the new text has been parsed.
        EXPECT_EQ(ReadIni(f, "Schema", "ShutDown", ""), QString::number(expected));
    }
    // With the file gone, the last parsed value, 5, must not be returned either.
    QFile::remove(f);
    EXPECT_EQ(ReadIni(f, "Schema", "ShutDown", ""), "");
}

TEST(WriteIni, LinesItDoesNotChangeKeepTheirEndings) {
    struct Case {
        const char* what;
        QByteArray before;
        QStringList writes;  // section, key, value, ...
        QByteArray after;
    };
    // In the first case ShutDown keeps its CR LF, and ComboPort=5 gains an LF so that Apprun
    // starts on a line of its own. A new line takes the ending most lines have: LF there with
    // three against one, CR LF in the second case with two against one, while Close keeps its LF.
    const Case cases[] = {
        {"one CR LF line among LF lines, the last line without an ending",
         "[Schema]\nShutDown=1\r\nClose=1\n[Mscomm]\nComboPort=5",
         {"Schema", "ShutDown", "0", "Schema", "Close", "0", "Mscomm", "Apprun", "0"},
         "[Schema]\nShutDown=0\r\nClose=0\n[Mscomm]\nComboPort=5\nApprun=0\n"},
        {"mostly CR LF: a new line takes CR LF",
         "[Schema]\r\nShutDown=1\r\nClose=1\n",
         {"Schema", "SaveList", "1"},
         "[Schema]\r\nShutDown=1\r\nClose=1\nSaveList=1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        dir.write("UpsConfigure.ini", c.before);
        // Each write takes three strings, so nine strings give writes at i = 0, 3 and 6.
        for (qsizetype i = 0; i + 2 < c.writes.size(); i += 3)
            EXPECT_EQ(WriteIni(dir.ini(), c.writes[i], c.writes[i + 1], c.writes[i + 2]), "1");
        EXPECT_EQ(dir.read("UpsConfigure.ini"), c.after);
    }
}

// Each way a write can fail leaves the file as it was and says why, once, naming the file.
TEST(WriteIni, EveryFailureLeavesTheFileAndWritesOneLine) {
    TempFolder dir;
    const QByteArray before = "[Schema]\nShutDown=1\n";
    struct Case {
        const char* what;
        const char* reason;
        std::function<QString()> prepare;  // the file to write
    };
    const Case cases[] = {
        {"a file its user made read-only", "read-only",
         [&] {
             dir.write("UpsConfigure.ini", before);
             // Only the file loses its write permission; the folder still accepts new files, so
             // the refusal has to come from the file's own mode.
             QFile::setPermissions(dir.ini(),
                                   QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
             return dir.ini();
         }},
        {"a file over 1 MB", "larger than",
         [&] {
             // The 20 bytes of before come on top of kMaxIniBytes, which puts the file just over
             // the limit.
             dir.write("UpsConfigure.ini", before + QByteArray(kMaxIniBytes, ';'));
             return dir.ini();
         }},
        {"a folder that is not there", "No such file",
         [&] { return dir.file("no/such/UpsConfigure.ini"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString f = c.prepare();
        const QByteArray was = dir.read("UpsConfigure.ini");
        // Collecting starts after prepare and the first read, so the one line counted below
        // belongs to the write.
        CategoryMessages messages("lumora.ini");
        EXPECT_EQ(WriteIni(f, "Schema", "ShutDown", "0"), "0");
        EXPECT_EQ(dir.read("UpsConfigure.ini"), was);
        ASSERT_EQ(messages.lines().size(), 1) << messages.lines().join("\n").toStdString();
        EXPECT_TRUE(messages.lines()[0].contains(f)) << messages.lines()[0].toStdString();
        EXPECT_TRUE(messages.lines()[0].contains(QLatin1String(c.reason)))
            << messages.lines()[0].toStdString();
        // The next case writes the same file name, so the read-only mode is lifted and the file
        // removed first.
        QFile::setPermissions(dir.ini(), QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(dir.ini());
    }
    CategoryMessages messages("lumora.ini");
    // A refused value also gives exactly one line, though no file is involved: the loop has
    // removed it.
    EXPECT_EQ(WriteIni(dir.ini(), "Schema", "ShutDown", "1\n"), "0");
    EXPECT_EQ(messages.lines().size(), 1);
}

TEST(WriteIni, KeepsThePermissionsTheUserGaveTheFile) {
    TempFolder dir;
    dir.write("UpsConfigure.ini", "[Schema]\nShutDown=1\n");
    // Mode 0600 differs from what a newly created file usually gets, so a write that replaced the
    // file without carrying the mode over would show.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.ini()).constData(), 0600), 0);
    EXPECT_EQ(WriteIni(dir.ini(), "Schema", "ShutDown", "0"), "1");
    EXPECT_EQ(ReadIni(dir.ini(), "Schema", "ShutDown", ""), "0");
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.ini()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The program runs on its first-run values: a key that has one reads as it, any other as missing.
TEST(ReadIni, AFileOver1MBIsNotReadAndSaysSoOnce) {
    TempFolder dir;
    const QString f = dir.ini();
    // The keys come first and the padding last, so a reader that merely stopped at the limit would
    // find 7 and 1 and fail the checks below.
    dir.write("UpsConfigure.ini", "[AlarmMessage]\nBatteryTime=7\n[Schema]\nShutDown=1\n" +
                                      QByteArray(kMaxIniBytes, ';'));
    CategoryMessages messages("lumora.ini");
    for (int i = 0; i < 5; ++i) {
        // The result is neither the 7 in the file nor the "" passed as fallback, but the first-run
        // value of this key.
        EXPECT_EQ(ReadIni(f, "AlarmMessage", "BatteryTime", ""), "10");
        EXPECT_EQ(ReadIni(f, "Schema", "ShutDown", ""), "");
    }
    // Ten reads have met the oversized file by now, and they share one message.
    EXPECT_EQ(messages.lines().size(), 1);
    EXPECT_TRUE(messages.lines().value(0).contains(f));
    // Cut back to size, it is read again.
    dir.write("UpsConfigure.ini", "[AlarmMessage]\nBatteryTime=7\n");
    EXPECT_EQ(ReadIni(f, "AlarmMessage", "BatteryTime", ""), "7");
}

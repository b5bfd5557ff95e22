#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <vector>

#include "SingleInstance.h"
#include "TempFolder.h"
#include "VirtualClock.h"

namespace lumora {
namespace {

using namespace std::chrono_literals;

constexpr int kWaitMs = 15000;

// Every test has a runtime folder of its own, so that tests never meet each other or a monitor
// the user is running.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", oldRuntime_); }

    // Counts the restore requests that reach an instance.
    static std::shared_ptr<int> countRestores(SingleInstance& instance) {
        auto count = std::make_shared<int>(0);
        QObject::connect(&instance, &SingleInstance::restoreRequested, [count] { ++*count; });
        return count;
    }

    // A second start on a thread of its own (its calls block, as they do in a second process),
    // while this thread keeps serving the first instance, its clock moving on by tickMs at each
    // look. True when it restored the first.
    bool secondStartRestores(qint64 tickMs = 0) {
        std::future<bool> second = std::async(std::launch::async, [] {
            VirtualClock clock;
            SingleInstance instance(clock);
            if (instance.tryBecomePrimary()) return false;
            return instance.sendRestore();
        });
        const bool finished = QTest::qWaitFor(
            [&] {
                if (tickMs > 0) clock_.advance(tickMs);
                return second.wait_for(0ms) == std::future_status::ready;
            },
            kWaitMs);
        return finished && second.get();
    }

    static void startProbe(QProcess& probe, const QString& program, const QString& folder) {
        probe.setWorkingDirectory(folder);
        probe.start(program);
        ASSERT_TRUE(probe.waitForStarted(kWaitMs)) << qPrintable(probe.errorString());
    }

    // A connection that says nothing, made without waiting: true when it was taken or queued.
    static bool knock(std::vector<int>& fds) {
        const QByteArray path = QFile::encodeName(SingleInstance::socketPath());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        fds.push_back(fd);
        return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }

    VirtualClock clock_;
    test::TempFolder runtime_;
    QByteArray oldRuntime_;
};

TEST_F(SingleInstanceTest, FirstStartListensOnASocketOnlyItsUserCanUse) {
    SingleInstance first(clock_);

    ASSERT_TRUE(first.tryBecomePrimary()) << qPrintable(first.errorText());

    EXPECT_TRUE(first.listening()) << qPrintable(first.errorText());
    const QFileInfo socket(SingleInstance::socketPath());
    EXPECT_EQ(socket.absolutePath(), QDir(runtime_.path()).absolutePath());
    EXPECT_TRUE(socket.fileName().contains(QString::number(::getuid())));
    EXPECT_TRUE(socket.exists());
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(socket.permissions() & others, QFile::Permissions());
}

TEST_F(SingleInstanceTest, SecondStartRestoresTheFirstOnce) {
    SingleInstance first(clock_);
    ASSERT_TRUE(first.tryBecomePrimary());
    const auto restores = countRestores(first);

    EXPECT_TRUE(secondStartRestores());
    EXPECT_TRUE(secondStartRestores());

    EXPECT_EQ(*restores, 2);
    EXPECT_TRUE(first.listening());
}

TEST_F(SingleInstanceTest, SecondProcessRestoresTheFirstAndLeavesItsFoldersAlone) {
    SingleInstance first(clock_);
    ASSERT_TRUE(first.tryBecomePrimary());
    const auto restores = countRestores(first);
    // The second start runs from a program folder of its own, so that anything it wrote there
    // would show.
    test::TempFolder programFolder;
    const QString program = programFolder.file(QStringLiteral("single-instance-probe"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(LUMORA_SINGLE_INSTANCE_PROBE), program));
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    const QStringList runtimeBefore = QDir(runtime_.path()).entryList(all);

    QProcess second;
    ASSERT_NO_FATAL_FAILURE(startProbe(second, program, programFolder.path()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, kWaitMs));

    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().constData();
    EXPECT_EQ(*restores, 1);
    EXPECT_EQ(QDir(programFolder.path()).entryList(all),
              QStringList{QStringLiteral("single-instance-probe")});
    EXPECT_EQ(QDir(runtime_.path()).entryList(all), runtimeBefore);
}

TEST_F(SingleInstanceTest, SocketLeftByACrashedInstanceIsTakenOver) {
    QProcess crashed;
    ASSERT_NO_FATAL_FAILURE(
        startProbe(crashed, QStringLiteral(LUMORA_SINGLE_INSTANCE_PROBE), runtime_.path()));
    ASSERT_TRUE(crashed.waitForReadyRead(kWaitMs));
    ASSERT_EQ(crashed.readAllStandardOutput(), QByteArray("primary\n"));
    crashed.kill();  // no chance to remove its socket
    ASSERT_TRUE(crashed.waitForFinished(kWaitMs));
    ASSERT_TRUE(QFileInfo::exists(SingleInstance::socketPath()));

    SingleInstance next(clock_);
    EXPECT_TRUE(next.tryBecomePrimary());
    EXPECT_TRUE(next.listening()) << qPrintable(next.errorText());
    const auto restores = countRestores(next);
    EXPECT_TRUE(secondStartRestores());
    EXPECT_EQ(*restores, 1);
}

TEST_F(SingleInstanceTest, StartsAtTheSameMomentLeaveExactlyOneFirstInstance) {
    constexpr int kStarts = 6;
    std::vector<std::unique_ptr<QProcess>> starts;
    for (int i = 0; i < kStarts; ++i) {
        starts.push_back(std::make_unique<QProcess>());
        starts.back()->setWorkingDirectory(runtime_.path());
        starts.back()->start(QStringLiteral(LUMORA_SINGLE_INSTANCE_PROBE));
    }
    // Every start but one restores the one that stays.
    const auto ended = [&] {
        int count = 0;
        for (const auto& start : starts) count += start->state() == QProcess::NotRunning;
        return count;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended() == kStarts - 1; }, kWaitMs));
    QTest::qWait(200);  // a second first instance would not have ended either

    QProcess* first = nullptr;
    for (const auto& start : starts) {
        if (start->state() == QProcess::NotRunning) {
            EXPECT_EQ(start->exitCode(), 0) << start->readAllStandardError().constData();
        } else {
            ASSERT_EQ(first, nullptr) << "two first instances";
            first = start.get();
        }
    }
    ASSERT_NE(first, nullptr);
    QByteArray said;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            said += first->readAllStandardOutput();
            return said.count("restored") == kStarts - 1;
        },
        kWaitMs))
        << said.constData();
    EXPECT_TRUE(said.startsWith("primary\n"));
    first->kill();
    first->waitForFinished(kWaitMs);
}

TEST_F(SingleInstanceTest, AnythingButTheRestoreRequestIsIgnored) {
    SingleInstance first(clock_);
    ASSERT_TRUE(first.tryBecomePrimary());
    const auto restores = countRestores(first);

    struct Case {
        const char* name;
        QByteArray message;
        bool clientCloses;  // a start of the request: the first instance waits for the rest
    };
    const Case cases[] = {
        {"nothing", QByteArray(), true},
        {"unfinished request", QByteArray("lumora restore"), true},
        {"other text", QByteArray("hello\n"), false},
        {"other case", QByteArray("LUMORA RESTORE\n"), false},
        {"request with more after it", QByteArray("lumora restore\nlumora restore\n"), false},
        {"a flood", QByteArray(1 << 20, 'x'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLocalSocket client;
        client.connectToServer(SingleInstance::socketPath());
        ASSERT_TRUE(client.waitForConnected(kWaitMs));
        client.write(c.message);
        if (c.clientCloses) {
            QTest::qWait(200);
            client.disconnectFromServer();
            QTest::qWait(200);
        } else {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return client.state() == QLocalSocket::UnconnectedState; }, kWaitMs))
                << "the first instance kept the connection open";
        }
        EXPECT_EQ(client.readAll(), QByteArray());
        EXPECT_EQ(*restores, 0);
    }

    EXPECT_TRUE(secondStartRestores());
    EXPECT_EQ(*restores, 1);
}

// Silent connections fill what the first instance reads at once and its queue; each is dropped
// a second after it was taken, and a restore then comes through.
TEST_F(SingleInstanceTest, SilentConnectionsDoNotHoldUpARestore) {
    SingleInstance first(clock_);
    ASSERT_TRUE(first.tryBecomePrimary());
    const auto restores = countRestores(first);
    std::vector<int> silent;
    for (int i = 0; i < 20; ++i) {
        knock(silent);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return first.connectionsBeingRead() == SingleInstance::kConnectionsRead; }, kWaitMs));

    EXPECT_TRUE(secondStartRestores(100));
    EXPECT_EQ(*restores, 1);
    for (int fd : silent) ::close(fd);
}

// A flood costs the first instance a few descriptors: it reads kConnectionsRead connections at
// once and keeps a short queue; the other connections are turned away at once. A silent one goes
// when its second is up, not before.
TEST_F(SingleInstanceTest, AFloodCostsTheFirstInstanceAFewDescriptors) {
    SingleInstance first(clock_);
    ASSERT_TRUE(first.tryBecomePrimary());
    std::vector<int> flood;
    int taken = 0;
    for (int i = 0; i < 200; ++i) {
        taken += knock(flood);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(first.connectionsBeingRead(), SingleInstance::kConnectionsRead);
    EXPECT_LE(taken, SingleInstance::kConnectionsRead + SingleInstance::kPendingConnections + 1);
    EXPECT_GE(taken, SingleInstance::kConnectionsRead);
    for (int fd : flood) ::close(fd);
    QTest::qWait(100);

    // The closed ones go; one that stays silent is dropped on the second.
    std::vector<int> quiet;
    ASSERT_TRUE(knock(quiet));
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.connectionsBeingRead() >= 1; }, kWaitMs));
    QTest::qWait(100);
    const int before = first.connectionsBeingRead();
    clock_.advance(SingleInstance::kSilenceMs - 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(first.connectionsBeingRead(), before);
    clock_.advance(1);
    EXPECT_EQ(first.connectionsBeingRead(), 0);
    // The client sees the end of the connection: nothing to read, and no more to come.
    char byte = 0;
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::read(quiet[0], &byte, 1) == 0; }, kWaitMs));
    ::close(quiet[0]);
}

}  // namespace
}  // namespace lumora

namespace lumora {
namespace {

TEST_F(SingleInstanceTest, AFailedAcceptLeavesTheFirstInstanceListening) {
    SingleInstance first(clock_);
    const auto restores = countRestores(first);
    ASSERT_TRUE(first.tryBecomePrimary());
    ASSERT_TRUE(first.listening());

    // A client knocks while the first instance has no descriptor left to take it with.
    QLocalSocket knocking;
    knocking.connectToServer(SingleInstance::socketPath());
    ASSERT_TRUE(knocking.waitForConnected(kWaitMs));
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit saved = limit;
    limit.rlim_cur = 512;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    std::vector<int> filler;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) filler.push_back(fd);
    QTest::qWait(300);
    for (int fd : filler) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);

    // The knock was dropped; the first instance still listens and still restores.
    EXPECT_TRUE(first.listening()) << qPrintable(first.errorText());
    EXPECT_TRUE(QTest::qWaitFor([&] { return knocking.state() == QLocalSocket::UnconnectedState; },
                                kWaitMs));
    EXPECT_TRUE(secondStartRestores());
    EXPECT_EQ(*restores, 1);
}

}  // namespace
}  // namespace lumora

/*
 * Turns each request to the USB library into a lookup by name, a call through a cast pointer and a
 * result that keeps "could not be called" apart from the value the library returned. The first
 * lookup also loads the library, so a missing file shows as a failed call and not at construction.
 * Text buffers travel as padded copies that are cut back into the caller's array after the call.
 */
#include "UsbLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace lumora {

namespace {

using HidHandleCall = qint32 (*)(qint32);
using CmdOutputCall = qint32 (*)(qint32, char*);
using CmdInputCall = qint32 (*)(char*, char*);
using CmdtestCall = qint32 (*)(const char*, char*);
using CloseHandleDeviceCall = qint32 (*)();
using DeniedDeviceCall = qint32 (*)(char*, qint32);

UsbCallResult failed(const QString& error) {
    return {false, error, 0};
}
UsbCallResult done(qint32 value) {
    return {true, {}, value};
}

// A copy of the caller's buffer with room for a NUL behind it, so a library that terminates
// its text does not write into foreign memory.
QByteArray callBuffer(QByteArray& buffer, qsizetype size) {
    fitExchangeBuffer(buffer, size);
    QByteArray copy = buffer;
    // The append detaches the copy from the caller's array, which keeps its fitted content until
    // takeBack. An empty acknowledgement of size 2 becomes two blanks, and its copy has 3 bytes.
    copy.append('\0');
    return copy;
}

void takeBack(QByteArray& buffer, const QByteArray& written, qsizetype size) {
    buffer = written.left(size);
}

}  // namespace

// Untyped pointers, null until resolved; each must be cast to the signature that belongs to its
// name.
struct OrvUsbDevice::Functions {
    void* hidHandle = nullptr;
    void* cmdOutput = nullptr;
    void* cmdInput = nullptr;
    void* cmdtest = nullptr;
    void* closeHandleDevice = nullptr;
    void* deniedDevice = nullptr;
};

void fitExchangeBuffer(QByteArray& buffer, qsizetype size) {
    if (buffer.size() > size) {
        buffer.truncate(size);
    } else if (buffer.size() < size) {
        buffer.append(QByteArray(size - buffer.size(), ' '));
    }
}

OrvUsbDevice::OrvUsbDevice(QString libraryPath)
    : path_(std::move(libraryPath)), functions_(std::make_unique<Functions>()) {}

// Defined here because the unique_ptr needs the complete Functions to delete it.
OrvUsbDevice::~OrvUsbDevice() = default;

QString OrvUsbDevice::defaultLibraryPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("liborv.so"));
}

void* OrvUsbDevice::function(const char* name, void*& cache, QString& error) {
    // cache refers to a field of Functions, so the assignment further down is what later calls
    // find here. A failed load or lookup leaves it null, and the next call tries again.
    if (cache) return cache;
    if (!QFileInfo(path_).isAbsolute()) {
        error = QStringLiteral("The USB library path is not absolute: %1").arg(path_);
        return nullptr;
    }
    if (!library_.isLoaded()) {
        // Exactly this file: an absolute name keeps the loader from searching elsewhere.
        library_.setFileName(path_);
        if (!library_.load()) {
            error = QStringLiteral("The USB library could not be loaded: %1")
                        .arg(library_.errorString());
            return nullptr;
        }
    }
    cache = reinterpret_cast<void*>(library_.resolve(name));
    if (!cache) {
        error = QStringLiteral("The USB library has no function %1: %2")
                    .arg(QString::fromLatin1(name), path_);
    }
    return cache;
}

UsbCallResult OrvUsbDevice::hidHandle(qint32 kind) {
    QString error;
    const auto call =
        reinterpret_cast<HidHandleCall>(function("HidHandle", functions_->hidHandle, error));
    if (!call) return failed(error);
    // A zero from the library still gives ok = true: the call was made, and only value tells that
    // no device opened.
    return done(call(kind));
}

UsbCallResult OrvUsbDevice::cmdOutput(qint32 command, QByteArray& commandAck) {
    QString error;
    const auto call =
        reinterpret_cast<CmdOutputCall>(function("CmdOutput", functions_->cmdOutput, error));
    if (!call) return failed(error);
    QByteArray ack = callBuffer(commandAck, kCommandAckSize);
    const qint32 value = call(command, ack.data());
    // Copied back whatever value says, so the caller also sees what a failing call wrote.
    takeBack(commandAck, ack, kCommandAckSize);
    return done(value);
}

UsbCallResult OrvUsbDevice::cmdInput(QByteArray& deviceReply, QByteArray& deviceResult) {
    QString error;
    const auto call =
        reinterpret_cast<CmdInputCall>(function("CmdInput", functions_->cmdInput, error));
    if (!call) return failed(error);
    QByteArray reply = callBuffer(deviceReply, kDeviceReplySize);
    QByteArray result = callBuffer(deviceResult, kDeviceResultSize);
    // The copies hold 51 and 7 bytes: the six letters of "sucess" fill the result, and a NUL
    // behind them lands in the seventh byte, which takeBack drops.
    const qint32 value = call(reply.data(), result.data());
    takeBack(deviceReply, reply, kDeviceReplySize);
    takeBack(deviceResult, result, kDeviceResultSize);
    return done(value);
}

UsbCallResult OrvUsbDevice::cmdtest(const QByteArray& text, QByteArray& acknowledgement) {
    QString error;
    const auto call =
        reinterpret_cast<CmdtestCall>(function("Cmdtest", functions_->cmdtest, error));
    if (!call) return failed(error);
    // The text goes as a NUL-terminated string; an empty acknowledgement stays empty.
    const qsizetype ackSize = std::min(acknowledgement.size(), kCommandAckSize);
    // Five bytes given are cut to 2; with none, the library still gets a valid pointer to a single
    // NUL byte.
    QByteArray ack = callBuffer(acknowledgement, ackSize);
    const QByteArray command = text + '\0';
    const qint32 value = call(command.constData(), ack.data());
    takeBack(acknowledgement, ack, ackSize);
    return done(value);
}

UsbCallResult OrvUsbDevice::closeHandleDevice() {
    QString error;
    const auto call = reinterpret_cast<CloseHandleDeviceCall>(
        function("CloseHandleDevice", functions_->closeHandleDevice, error));
    if (!call) return failed(error);
    // The library stays loaded and the cached pointers stay valid, so hidHandle can be called
    // again afterwards.
    return done(call());
}

QString OrvUsbDevice::deniedDevice() {
    QString error;
    const auto call = reinterpret_cast<DeniedDeviceCall>(
        function("OrvDeniedDevice", functions_->deniedDevice, error));
    // The lookup error is dropped here: an older or missing library gives the same empty answer as
    // no denied device.
    if (!call) return {};
    QByteArray path(4096, '\0');
    // Zero means no path. Otherwise the text is read up to its first NUL, which the zero-filled
    // array supplies behind a shorter path.
    if (call(path.data(), qint32(path.size())) == 0) return {};
    return QString::fromLocal8Bit(path.constData());
}

}  // namespace lumora

#pragma once

#include <QByteArray>
#include <QLibrary>
#include <QString>
#include <memory>

namespace lumora {

// Sizes of the exchange buffers that the UPS's USB library writes into.
inline constexpr qsizetype kCommandAckSize = 2;
inline constexpr qsizetype kDeviceReplySize = 50;
inline constexpr qsizetype kDeviceResultSize = 6;

// The command numbers the library takes (6 is never sent).
enum class UsbCommand : qint32 {
    StatusQuery = 1,
    IdentityQuery = 2,
    RatingQuery = 3,
    SelfTest10s = 4,
    SelfTestTillLow = 5,
    CancelSelfTest = 7,
    TemperatureProbe = 8,
};

// The outcome of one library call. ok is false when the call could not be made at all (library
// or function missing); error then says why. value is the call's own result (HidHandle:
// non-zero = a device of that kind is open).
struct UsbCallResult {
    bool ok = false;
    QString error;
    qint32 value = 0;
};

// The UPS's USB device library. The buffers are the caller's exchange buffers: before a call
// each is brought to its fixed size (padded with blanks or cut), the library overwrites them in
// place, and whatever it leaves unwritten keeps its old content.
class UsbDevice {
public:
    virtual ~UsbDevice() = default;

    virtual UsbCallResult hidHandle(qint32 kind) = 0;
    // commandAck: 2 bytes.
    virtual UsbCallResult cmdOutput(qint32 command, QByteArray& commandAck) = 0;
    // deviceReply: 50 bytes; deviceResult: 6 bytes ("sucess" when a reply is there).
    virtual UsbCallResult cmdInput(QByteArray& deviceReply, QByteArray& deviceResult) = 0;
    // A free-text command; acknowledgement: at most 2 bytes, may be empty.
    virtual UsbCallResult cmdtest(const QByteArray& text, QByteArray& acknowledgement) = 0;
    virtual UsbCallResult closeHandleDevice() = 0;
    // After a hidHandle that opened nothing: the path of a UPS that is there but that this user
    // has no rights to open; empty otherwise, also from a library that cannot tell.
    virtual QString deniedDevice() { return {}; }

    UsbCallResult cmdOutput(UsbCommand command, QByteArray& commandAck) {
        return cmdOutput(static_cast<qint32>(command), commandAck);
    }
};

// Brings an exchange buffer to its fixed size: blanks added at the end, or cut.
void fitExchangeBuffer(QByteArray& buffer, qsizetype size);

// liborv.so, loaded at the first call by absolute path, each function looked up by name at its
// first call. A missing library or function fails that call with an error text.
class OrvUsbDevice : public UsbDevice {
public:
    // libraryPath must be absolute: nothing is looked up in the library search path.
    explicit OrvUsbDevice(QString libraryPath);
    // The library stays loaded: code of it may still be referenced by the process.
    ~OrvUsbDevice() override;
    // liborv.so in the program folder (the folder of the running executable).
    static QString defaultLibraryPath();

    UsbCallResult hidHandle(qint32 kind) override;
    UsbCallResult cmdOutput(qint32 command, QByteArray& commandAck) override;
    UsbCallResult cmdInput(QByteArray& deviceReply, QByteArray& deviceResult) override;
    UsbCallResult cmdtest(const QByteArray& text, QByteArray& acknowledgement) override;
    UsbCallResult closeHandleDevice() override;
    QString deniedDevice() override;
    using UsbDevice::cmdOutput;

private:
    struct Functions;
    // The function of that name, or null with error set.
    void* function(const char* name, void*& cache, QString& error);

    QString path_;
    QLibrary library_;
    std::unique_ptr<Functions> functions_;
};

}  // namespace lumora

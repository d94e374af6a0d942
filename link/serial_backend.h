#pragma once
// The interface box through the operating system's USB-serial driver (QSerialPort), 9600 8N1
// without flow control. Either found by the USB product string the box reports, or a named port.
#include "link/backend.h"

#include <QStringList>
#include <memory>

class QSerialPort;
class QSerialPortInfo;

namespace vek {

class SerialBackend : public LinkBackend {
public:
    // An empty portName searches the attached ports for the box's description at open.
    explicit SerialBackend(const QString& portName = QString());
    ~SerialBackend() override;

    QString name() const override;
    QString portName() const { return portName_; }
    QString inUseText() const override;
    bool open(int readBufferSize, int writeBufferSize, int baud,
              const QString& description) override;
    bool isOpen() const override;
    void close() override;
    int write(const QByteArray& bytes) override;
    int readWithin(QByteArray& out, int maxBytes, int waitMs) override;
    bool deviceGone() const override { return gone_; }
    QString failureText() const override { return failure_; }
    QString systemErrorText() const override { return systemError_; }
    QString location() const override { return location_; }
    bool knownAsBox() const override { return knownAsBox_; }

private:
    bool fail(const QString& text, const QString& systemText = QString());

    // Takes the port's error after a failed wait or write; an error of the device itself (not a
    // time-out) means it has gone.
    void takeError();

    QString portName_;
    std::unique_ptr<QSerialPort> port_;
    bool gone_ = false;
    QString failure_;
    QString location_;
    QString systemError_;
    bool knownAsBox_ = true;
};

// What is known about a port that could not be opened, for the message that names the cause.
struct SerialPortFacts {
    bool exists = true;        // false: no such device file
    bool regularFile = false;  // a plain file given as the port
    bool folder = false;
    bool mayOpen = true;  // the user may read and write it
    QString group;        // the group that owns the device file ("dialout")
    QString owner;        // the user that owns it ("root")
    int mode = 0660;      // its permission bits
    // Members of the group may read and write it.
    bool groupMayOpen() const { return (mode & 060) == 060; }
};
enum class SerialOpenError { NotFound, PermissionRefused, Other };
// The message for a port that did not open: missing, not a port, permission refused (naming the
// port's own group and the command that adds the user to it, or its mode when no group may open
// it), in use by another program, or the system's own text.
QString SerialOpenFailureText(const QString& port, const SerialPortFacts& facts,
                              SerialOpenError error, const QString& systemText);
// The facts of a port by its device file (on Windows only what the port list knows).
SerialPortFacts SerialPortFactsOf(const QString& systemLocation);
// "Interface Box not found!" and the serial ports the search saw, with their USB description.
QString SerialSearchFailureText(const QString& description, const QStringList& portsSeen);
// What a port says of itself: the USB product string on Linux (the kernel's driver gives no
// useful description), else the system's description; empty when neither is known.
QString SerialPortAbout(const QSerialPortInfo& info);
// The attached serial ports as "ttyUSB0 (FT232R USB UART)", sorted by name.
QStringList DescribeSerialPorts();

// The USB product string of the device behind a tty ("ttyUSB0"), read from sysfs below
// sysfsRoot ("/sys"): the first folder with a "product" file from the tty's device upwards.
// Empty when there is none.
QString UsbProductOfTty(const QString& sysfsRoot, const QString& ttyName);
// The first of portNames whose USB product string is exactly description; empty when none.
QString FindPortByUsbProduct(const QString& description, const QStringList& portNames,
                             const QString& sysfsRoot = QStringLiteral("/sys"));
// The attached serial port of the box, by its description; empty when none.
QString FindSerialPortByDescription(const QString& description);

}  // namespace vek

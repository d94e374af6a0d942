/*
 * Drives the box through QSerialPort and explains in plain words why a port could not be used.
 * open() settles on a port, by name or by searching for the description, checks its device file,
 * opens and configures it, and only then stores it in port_; write() and readWithin() work on that
 * object. Errors during traffic pass through takeError(), which sets gone_ and so turns later
 * calls into immediate zero returns until a new open() succeeds. The free functions below gather
 * facts about ports and build the messages, and hold no state of their own.
 */
#include "link/serial_backend.h"

#include "link/channel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>

namespace vek {

SerialBackend::SerialBackend(const QString& portName) : portName_(portName)
{
}

SerialBackend::~SerialBackend()
{
    close();
}

QString SerialBackend::name() const
{
    return portName_.isEmpty() ? QStringLiteral("Serial") : QStringLiteral("Serial:") + portName_;
}

bool SerialBackend::fail(const QString& text, const QString& systemText)
{
    failure_ = text;
    systemError_ = systemText;
    return false;
}

bool SerialBackend::open(int, int, int baud, const QString& description)
{
    // Opening again is allowed: the old port is released first, so the same device can be
    // reopened, and texts of an earlier failure do not survive into this attempt.
    close();
    failure_.clear();
    systemError_.clear();
    QString port = portName_;
    // A port found by searching has matched the description and so counts as the box. A named port
    // starts as unconfirmed and can only be confirmed on Linux, further down, by its USB product
    // string.
    knownAsBox_ = port.isEmpty();
    if (port.isEmpty())
        port = FindSerialPortByDescription(description);
    if (port.isEmpty())
        return fail(SerialSearchFailureText(description, DescribeSerialPorts()));
    auto serial = std::make_unique<QSerialPort>();
    serial->setPortName(port);
    // The device file as the user knows it ("/dev/ttyUSB0"), also for a port not in the port list.
    QString location = port;
#ifndef Q_OS_WIN
    // "ttyUSB0" becomes "/dev/ttyUSB0", while a full path stays as given. The file checks and the
    // messages need the path.
    if (!location.startsWith(QLatin1Char('/')))
        location = QStringLiteral("/dev/") + port;
#endif
    location_ = location;
    // On Windows the facts keep their defaults, which describe an existing, accessible port, so
    // the test below passes and the driver's own error decides.
    const SerialPortFacts facts = SerialPortFactsOf(location);
    // A plain file would open and then fail on the line settings, with a text that says little.
    if (!facts.exists || facts.regularFile || facts.folder)
        return fail(SerialOpenFailureText(location, facts, SerialOpenError::NotFound, QString()));
    if (!serial->open(QIODevice::ReadWrite)) {
        const SerialOpenError error =
            serial->error() == QSerialPort::DeviceNotFoundError ? SerialOpenError::NotFound
            : serial->error() == QSerialPort::PermissionError   ? SerialOpenError::PermissionRefused
                                                                : SerialOpenError::Other;
        return fail(SerialOpenFailureText(location, facts, error, serial->errorString()),
                    serial->errorString());
    }
    const bool configured = serial->setBaudRate(baud) && serial->setDataBits(QSerialPort::Data8)
                            && serial->setParity(QSerialPort::NoParity)
                            && serial->setStopBits(QSerialPort::OneStop)
                            && serial->setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        // The text is fetched before close(), which resets the device's error string.
        const QString system = serial->errorString();
        serial->close();
        return fail(QStringLiteral("The serial port %1 could not be set to %2 baud, 8 data bits, "
                                   "no parity: %3")
                        .arg(location)
                        .arg(baud)
                        .arg(system),
                    system);
    }
    // The member takes the port only after every step has succeeded. On the earlier returns the
    // local pointer destroys it, and isOpen() stays false.
    port_ = std::move(serial);
    gone_ = false;
#ifdef Q_OS_LINUX
    if (!knownAsBox_)
        knownAsBox_ =
            UsbProductOfTty(QStringLiteral("/sys"), QFileInfo(location).fileName()) == description;
#endif
    return true;
}

QString SerialBackend::inUseText() const
{
    if (!isOpen())
        return QStringLiteral("Serial");
    return QStringLiteral("Serial ") + location_;
}

bool SerialBackend::isOpen() const
{
    return port_ && port_->isOpen();
}

void SerialBackend::close()
{
    if (port_) {
        port_->close();
        port_.reset();
    }
}

int SerialBackend::write(const QByteArray& bytes)
{
    if (!isOpen() || bytes.isEmpty())
        return 0;
    if (gone_)
        return 0;
    // Takes bytes into QSerialPort's buffer; the wait below is what pushes them out to the system.
    if (port_->write(bytes) < 0) {
        takeError();
        return 0;
    }
    // The D2XX write limit is 10 ms plus 1 ms a byte; a little more room for a loaded machine.
    if (!port_->waitForBytesWritten(qMax(10 + int(bytes.size()), 100)))
        takeError();
    // Counts what has left the buffer: 12 bytes with 3 still queued return 9. Bytes left over from
    // an earlier call can make the queue longer than this request, and qMin then keeps the result
    // at 0 instead of negative.
    return int(bytes.size() - qMin<qint64>(port_->bytesToWrite(), bytes.size()));
}

int SerialBackend::readWithin(QByteArray& out, int maxBytes, int waitMs)
{
    if (!isOpen() || maxBytes <= 0 || gone_)
        return 0;
    // One wait in the operating system until the first bytes are there; the channel's clock
    // decides how long.
    if (port_->bytesAvailable() == 0 && waitMs > 0 && !port_->waitForReadyRead(waitMs))
        takeError();
    // Reached after a time-out or an error as well. Zero therefore means only that nothing
    // arrived; deviceGone() tells the two apart.
    if (port_->bytesAvailable() == 0)
        return 0;
    // Appends to what the caller already holds, and may deliver fewer than maxBytes because it
    // does not wait for more once something is there.
    const QByteArray part = port_->read(maxBytes);
    out.append(part);
    return int(part.size());
}

void SerialBackend::takeError()
{
    const QSerialPort::SerialPortError error = port_->error();
    // A port whose device went away fails every read and write (hang-up, EIO); a present box
    // that stays silent only lets the waits time out.
    if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError
        || error == QSerialPort::WriteError || error == QSerialPort::DeviceNotFoundError) {
        // Only the first error text is kept, since it names the cause; later failures of a dead
        // port would merely overwrite it.
        if (!gone_)
            systemError_ = port_->errorString();
        gone_ = true;
    }
    // Cleared after time-outs too, so that the next call judges its own error and not an old one.
    port_->clearError();
}

QString UsbProductOfTty(const QString& sysfsRoot, const QString& ttyName)
{
    // Both paths are made canonical because the entries under /sys/class/tty are symbolic links
    // into the device tree. Without resolving them, walking upwards would follow the class folders
    // and never meet the USB device, and the prefix test in the loop would compare unlike paths.
    const QString root = QFileInfo(sysfsRoot).canonicalFilePath();
    QString path =
        QFileInfo(sysfsRoot + QStringLiteral("/class/tty/") + ttyName + QStringLiteral("/device"))
            .canonicalFilePath();
    if (root.isEmpty() || path.isEmpty())
        return {};
    // tty -> interface -> USB device: the product string sits on the device a few levels up.
    for (int level = 0; level < 8 && path.startsWith(root + QLatin1Char('/')); ++level) {
        QFile product(path + QStringLiteral("/product"));
        if (product.open(QIODevice::ReadOnly)) {
            QByteArray text = product.readAll();
            // sysfs ends the value with a line feed, which would defeat the exact comparison with
            // the description.
            while (text.endsWith('\n') || text.endsWith('\r'))
                text.chop(1);
            return QString::fromUtf8(text);
        }
        // One folder up. The loop ends at the root itself, since the root does not start with root
        // plus "/", and after eight levels at the latest.
        path = QFileInfo(path).path();
    }
    return {};
}

QString FindPortByUsbProduct(const QString& description, const QStringList& portNames,
                             const QString& sysfsRoot)
{
    for (const QString& name : portNames) {
        if (UsbProductOfTty(sysfsRoot, name) == description)
            return name;
    }
    return {};
}

SerialPortFacts SerialPortFactsOf(const QString& systemLocation)
{
    SerialPortFacts facts;
#ifdef Q_OS_WIN
    Q_UNUSED(systemLocation);  // COM names are no files; the driver's error tells
#else
    const QFileInfo info(systemLocation);
    facts.exists = info.exists();
    facts.regularFile = info.isFile();
    facts.folder = info.isDir();
    // A missing file counts as openable, so that permissions are not blamed for it.
    facts.mayOpen = !facts.exists || (info.isReadable() && info.isWritable());
    facts.group = info.group();
    facts.owner = info.owner();
    const QFileDevice::Permissions p = info.permissions();
    // Qt's permission flags are translated into the usual octal bits: read and write for owner and
    // group give 0400 + 0200 + 040 + 020 = 0660. groupMayOpen() tests the middle digit of this
    // value.
    facts.mode = (p & QFileDevice::ReadOwner ? 0400 : 0) | (p & QFileDevice::WriteOwner ? 0200 : 0)
                 | (p & QFileDevice::ReadGroup ? 040 : 0) | (p & QFileDevice::WriteGroup ? 020 : 0)
                 | (p & QFileDevice::ReadOther ? 04 : 0) | (p & QFileDevice::WriteOther ? 02 : 0);
#endif
    return facts;
}

QString SerialOpenFailureText(const QString& port, const SerialPortFacts& facts,
                              SerialOpenError error, const QString& systemText)
{
    // The order of the tests matters. open() passes NotFound for a plain file or a folder too, so
    // these are excluded here and get their own texts below.
    if (!facts.exists
        || (error == SerialOpenError::NotFound && !facts.regularFile && !facts.folder))
        return QStringLiteral("The serial port %1 does not exist. Is the interface box plugged in?")
            .arg(port);
    if (facts.regularFile)
        return QStringLiteral("%1 is not a serial port: it is a plain file.").arg(port);
    if (facts.folder)
        return QStringLiteral("%1 is not a serial port: it is a folder.").arg(port);
    // A refusal is put down to access rights only when the file's rights really deny the user. If
    // they allow access, the refusal falls through to the "in use" text, as QSerialPort reports a
    // port locked by another process with the same error.
    if (error == SerialOpenError::PermissionRefused && !facts.mayOpen) {
        // The port's own group, whatever it is called here; joining a group only helps when the
        // group may read and write the port.
        if (!facts.group.isEmpty() && facts.groupMayOpen())
            return QStringLiteral(
                       "You may not open the serial port %1: it belongs to the group %2.\r"
                       "Add your user to that group with\r    sudo usermod -aG %2 $USER\r"
                       "then log out and in again.")
                .arg(port, facts.group);
        // The mode is printed as a zero and three octal digits, so 0600 appears as "0600". All
        // values go into one arg() call, so a percent sign inside a name is not taken for a
        // placeholder.
        return QStringLiteral(
                   "You may not open the serial port %1: its mode is %2 (owner %3, group %4), "
                   "so no group may open it.\r"
                   "Install VekLink's udev rule (60-veklink.rules), which gives the box's port to "
                   "the group dialout, and plug the box in again.")
            .arg(port, QStringLiteral("0%1").arg(facts.mode, 3, 8, QLatin1Char('0')),
                 facts.owner.isEmpty() ? QStringLiteral("?") : facts.owner,
                 facts.group.isEmpty() ? QStringLiteral("?") : facts.group);
    }
    if (error == SerialOpenError::PermissionRefused)
        return QStringLiteral("The serial port %1 is in use by another program.").arg(port);
    return QStringLiteral("The serial port %1 could not be opened: %2").arg(port, systemText);
}

QString SerialSearchFailureText(const QString& description, const QStringList& portsSeen)
{
    QString text =
        QStringLiteral("Interface Box not found!\rNo serial port reports \"%1\".").arg(description);
    if (portsSeen.isEmpty())
        return text + QStringLiteral("\rNo serial ports were seen.");
    return text + QStringLiteral("\rSerial ports seen: ") + portsSeen.join(QStringLiteral(", "));
}

QString SerialPortAbout(const QSerialPortInfo& info)
{
#ifdef Q_OS_LINUX
    // The product string is preferred because the search on Linux compares that same string; the
    // list of ports seen then shows what the search actually looked at.
    if (const QString product = UsbProductOfTty(QStringLiteral("/sys"), info.portName());
        !product.isEmpty())
        return product;
#endif
    return info.description();
}

QStringList DescribeSerialPorts()
{
    QStringList seen;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports) {
        const QString about = SerialPortAbout(info);
        seen << (about.isEmpty()
                     ? info.portName()
                     : info.portName() + QStringLiteral(" (") + about + QLatin1Char(')'));
    }
    seen.sort();
    return seen;
}

QString FindSerialPortByDescription(const QString& description)
{
    QStringList names;
    const auto ports = QSerialPortInfo::availablePorts();
#ifdef Q_OS_LINUX
    for (const QSerialPortInfo& info : ports)
        names << info.portName();
    // Sorting makes the choice repeatable when two boxes are attached: ttyUSB0 is tried before
    // ttyUSB1, whatever order the system lists them in. The order is by text, so ttyUSB10 comes
    // before ttyUSB2.
    names.sort();
    return FindPortByUsbProduct(description, names);
#else
    for (const QSerialPortInfo& info : ports) {
        if (info.description() == description)
            return info.portName();
    }
    return {};
#endif
}

}  // namespace vek

#pragma once
// One driver interface for every way of reaching the interface box (D2XX library, the kernel's
// USB-serial driver, the simulator). The channel's time limits and loop rules live above it.
#include <QByteArray>
#include <QString>

namespace vek {

class LinkBackend {
public:
    virtual ~LinkBackend() = default;
    virtual QString name() const = 0;
    // What the status bar shows for the open link ("Serial /dev/ttyUSB0", "Simulator").
    virtual QString inUseText() const { return name(); }
    // Only the D2XX backend loads a library; the others answer true.
    virtual bool loadLibrary() { return true; }
    virtual void unloadLibrary() {}
    // Find the box by its USB description (exact, case-sensitive), open and configure it.
    virtual bool open(int readBufferSize, int writeBufferSize, int baud,
                      const QString& description) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    // One write call; returns the number of bytes written (0 when closed or failed).
    virtual int write(const QByteArray& bytes) = 0;
    // Waits at most waitMs for bytes and returns as soon as some are there, with all that has
    // arrived (up to maxBytes) appended to out; waitMs 0 only takes what is already there.
    // Returns the number of bytes read; 0 when closed. The wait blocks in the driver or on a
    // timer; a driver that cannot tell when bytes arrive makes one whole read call (200 ms).
    virtual int readWithin(QByteArray& out, int maxBytes, int waitMs) = 0;
    // True once the device has gone away (unplugged) or refused a write; it stays gone, since
    // nothing reopens the device while the program runs.
    virtual bool deviceGone() const { return false; }
    // Why the last loadLibrary() or open() failed, in words for the technician (naming the port
    // and the cause); empty when the box simply was not found.
    virtual QString failureText() const { return {}; }
    // The operating system's or driver's own text for that failure (for the log).
    virtual QString systemErrorText() const { return {}; }
    // Where the open link reaches the box, as the user names it ("/dev/ttyUSB0"); empty when
    // there is no such name.
    virtual QString location() const { return {}; }
    // False for a device the user named that says nothing of being the box (a serial port whose
    // USB product string is not the box's): when it never answers, it may be something else.
    virtual bool knownAsBox() const { return true; }
    // The library file the user would have to install ("FTD2XX.DLL", "libftd2xx.so").
    virtual QString libraryFileName() const { return {}; }
};

}  // namespace vek

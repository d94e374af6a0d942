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
    // Only the D2XX backend loads a library; the others answer true.
    virtual bool usesLibrary() const { return false; }
    virtual bool loadLibrary() { return true; }
    virtual void unloadLibrary() {}
    // Find the box by its USB description (exact, case-sensitive), open and configure it.
    virtual bool open(int readBufferSize, int writeBufferSize, int baud, const QString& description) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    // One write call; returns the number of bytes written (0 when closed or failed).
    virtual int write(const QByteArray& bytes) = 0;
    // One read call: returns after at most 200 ms with whatever arrived (up to maxBytes),
    // appended to out. Returns the number of bytes read; 0 when closed.
    virtual int readOnce(QByteArray& out, int maxBytes) = 0;
};

}  // namespace vek

#pragma once
// The one byte channel to the interface box, with the time limits and loop rules of the link.
#include "core/clock.h"
#include "core/log.h"
#include "link/backend.h"
#include "link/clock.h"
#include <QStringList>
#include <functional>
#include <memory>

namespace vek {

constexpr const char* kBoxDescription = "VEK(R) Tx Reader / ID Tag Writer";
// What one read call asks the driver for.
constexpr int kReadBlockSize = 10000;
// How long a read call takes at most (and how long it takes when the driver is not there).
constexpr int kReadCallMs = 200;
// drainInput never runs past this while bytes keep arriving.
constexpr int kDrainCapMs = 5000;
// What one exchange collects at most.
constexpr int kReceiveBufferSize = 10000;
// The box's line: 9600 baud (8N1), and the driver's read and write buffers.
constexpr int kBoxBaud = 9600;
constexpr int kBoxDriverBufferSize = 2048;
// Silence after the last byte that ends an answer (and a drain past its minimum).
constexpr int kAnswerSilenceMs = 200;

class Channel {
public:
    // A null backend gives a channel that never loads or opens.
    explicit Channel(std::unique_ptr<LinkBackend> backend, LinkClock* clock = &RealClock());
    ~Channel();

    bool loadDriver();
    bool openBox(int readBufferSize, int writeBufferSize, int baud, const QString& description);
    int write(const QByteArray& frame);
    void drainInput(int minimumMs);
    // Appends the answer to buffer and returns its length. The buffer holds kReceiveBufferSize
    // bytes at most: an answer that does not fit is read to its end and refused (buffer left as
    // it was, result 0).
    int readAnswer(QByteArray& buffer, int limitMs);
    void closeBox();
    void unloadDriver();

    bool isOpen() const;
    // The open device went away or refused a write: exchanges end at once from then on.
    bool deviceGone() const;
    bool hasBackend() const;
    // True once any byte came from the box since the backend was put on the channel.
    bool heardAnything() const;
    // Closes what the old backend had open and takes another (null: none); the box is not ready
    // until the next LinkStartUp. Lets a program connect again without handing out a new channel.
    void setBackend(std::unique_ptr<LinkBackend> backend);
    // The `box ready` flag: set by LinkStartUp, cleared by LinkShutdown and setBackend.
    bool boxReady() const;
    void setBoxReady(bool ready);
    // Only valid for a channel made with a backend.
    LinkBackend& backend();
    LinkClock& clock();
    // Run before every read of readAnswer so that windows stay responsive. The default processes
    // the pending events of the running application, if there is one.
    void setEventPump(std::function<void()> pump);
    // Long work: answerBytes is told the size of the answer so far after every read that brought
    // bytes; cancelled is asked between read calls, and a true answer ends the read or drain at
    // once (the exchange then fails). Empty functions remove them.
    void setWatchers(std::function<void(int answerBytes)> answerBytes,
                     std::function<bool()> cancelled);
    bool cancelled() const;
    // The exchange log of this channel (the main window's panel, the CLI's stderr, a test's
    // list); an empty sink logs nothing. Its time stamps come from the wall clock (the
    // system's unless another is given; it must outlive the channel).
    void setLog(LogSink sink);
    const LogSink& log() const;
    void logLine(const QString& text) const;
    void setWallClock(const Clock& clock);
    const Clock& wallClock() const;

private:
    int readWithin(QByteArray& out, quint32 waitMs);

    struct Impl;
    std::unique_ptr<Impl> d;
};

// Link start-up: load, open, and the messages to show ("Error loading libftd2xx.so!" with the
// platform's library name, the backend's own text naming port and cause, or "Interface Box not
// found!"). boxReady is also kept on the channel (Channel::boxReady).
// A channel without a backend (an unusable link choice) gets "Interface Box not found!" only.
struct LinkStartResult {
    bool boxReady = false;
    QStringList messages;  // "\r" inside a message breaks the line
    QStringList details;   // the system's own error texts behind the messages, for the log
};
// "Error loading libftd2xx.so!" and, on a line of its own, what to do about it.
QString LibraryMissingMessage(const QString& libraryFileName);
inline constexpr const char* kLibraryMissingAdvice =
    "Install FTDI's D2XX library or use --link serial.";
LinkStartResult LinkStartUp(Channel& channel);
void LinkShutdown(Channel& channel);

// What went wrong on an open link, to tell after "Communication Error.": the box that vanished
// ("The interface box is no longer reachable at PORT: …"), or a port named by the user that never
// answered (it may be something else than the box). Empty when the link itself seems sound.
QString LinkTroubleText(Channel& channel);

}  // namespace vek

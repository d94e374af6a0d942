#pragma once
// The one byte channel to the interface box, with the time limits and loop rules of the link.
#include "link/backend.h"
#include "link/clock.h"
#include <QStringList>
#include <functional>
#include <memory>

namespace vek {

constexpr const char* kBoxDescription = "VEK(R) Tx Reader / ID Tag Writer";

class Channel {
public:
    explicit Channel(std::unique_ptr<LinkBackend> backend, LinkClock* clock = &RealClock());
    ~Channel();

    bool LoadFtdiLibrary();
    bool OpenBox(int readBufferSize, int writeBufferSize, int baud, const QString& description);
    int Write(const QByteArray& frame);
    void DrainInput(int minimumMs);
    // Appends what arrives to buffer (never beyond kReceiveBufferSize); returns the count.
    int ReadAnswer(QByteArray& buffer, int limitMs);
    void CloseBox();
    void UnloadFtdiLibrary();

    bool libraryLoaded() const;
    bool isOpen() const;
    LinkBackend& backend();
    // Run between the reads of ReadAnswer so that windows stay responsive.
    void setEventPump(std::function<void()> pump);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Link start-up: load, open, and the messages to show ("Error loading FTD2XX.DLL!",
// "Interface Box not found!"). boxReady is the program-wide flag.
struct LinkStartResult {
    bool boxReady = false;
    QStringList messages;
};
LinkStartResult LinkStartUp(Channel& channel);
void LinkShutdown(Channel& channel);

// The program's channel and the `box ready` flag (set once by the start-up).
Channel* TheChannel();
void SetTheChannel(Channel* channel);
bool BoxReady();
void SetBoxReady(bool ready);

}  // namespace vek

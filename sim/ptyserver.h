#pragma once
// Serves a simulated box on a POSIX pseudo-terminal, so that anything speaking to a serial port
// (the kernel driver backend, a terminal program) can talk to it. Raw mode, 9600 8N1. Runs in its
// own thread on the real clock until stopped.
#include "sim/device.h"

#include <QString>
#include <functional>
#include <memory>

namespace vek::sim {

class PtyServer {
public:
    PtyServer();
    ~PtyServer();  // stops the server

    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Opens the pseudo-terminal and starts serving. False, with errorText(), when it cannot.
    bool start();
    // Ends the thread and closes the terminal; harmless when not running.
    void stop();
    bool isRunning() const;

    // The path that clients open, for example /dev/pts/5; empty before start().
    QString slavePath() const;
    QString errorText() const;

    // Runs f on the served box while the server holds its lock: set faults, state, pacing.
    // Usable before start() as well.
    void withBox(const std::function<void(SimBox&)>& f);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace vek::sim

#pragma once
// What the device commands of veklink-cli share: the link for this run, the access level from a
// password, and the printing of what the instrument window shows.
#include "cli/cmd_historysupport.h"
#include "cli/commands.h"
#include "core/settings.h"
#include "instrument/instrumentflows.h"
#include "link/channel.h"

#include <memory>
#include <optional>

namespace vek {

constexpr int kExitAccess = 4;  // access level too low or wrong password

// The link of this run, as the start-up chose it (--link, the settings key Link, the pick of
// "Interface Box…", the default). The link is shut down when the object goes.
class CliLink {
public:
    CliLink() = default;
    ~CliLink();
    CliLink(const CliLink&) = delete;
    CliLink& operator=(const CliLink&) = delete;

    // Prints the link's start-up message on stderr and returns false when the box is not ready
    // (exit 1), or an unusable link choice (exit 2, in *exitCode).
    bool open(CliContext& ctx, const VekSettings& settings, int* exitCode);
    Channel& channel() { return *channel_; }

private:
    std::unique_ptr<Channel> channel_;
    CliContext* ctx_ = nullptr;
};

// What a command on the instrument works with: the settings file of the run, the link, the
// flows on it and the history they record into (in that order made, the other way gone).
class CliInstrumentSession {
public:
    // Reads the settings file; the link waits for open().
    explicit CliInstrumentSession(CliContext& ctx);
    ~CliInstrumentSession();
    CliInstrumentSession(const CliInstrumentSession&) = delete;
    CliInstrumentSession& operator=(const CliInstrumentSession&) = delete;

    const VekSettings& settings() const { return settings_; }
    // Opens the link as CliLink::open does (false with *exitCode), then makes the flows with
    // their history.
    bool open(int* exitCode);
    InstrumentFlows& flows() { return *flows_; }

private:
    CliContext& ctx_;
    VekSettings settings_;
    CliLink link_;
    std::unique_ptr<InstrumentFlows> flows_;
    std::unique_ptr<CliHistory> history_;
};

// The progress line of a long command: on stderr, rewritten in place, only when stderr is a
// terminal and --quiet was not given. Installs the flows' progress hook while it lives.
class CliProgress {
public:
    CliProgress(CliContext& ctx, InstrumentFlows& flows);
    ~CliProgress();
    CliProgress(const CliProgress&) = delete;
    CliProgress& operator=(const CliProgress&) = delete;
    // Ends the line so that what follows starts on a line of its own.
    void finish();

private:
    CliContext& ctx_;
    InstrumentFlows& flows_;
    bool shown_ = false;
    int width_ = 0;
};

// SIGINT and SIGTERM set a flag instead of ending the program while the object lives; the
// flows stop at their next check.
class CliCancelOnSignal {
public:
    explicit CliCancelOnSignal(InstrumentFlows& flows);
    ~CliCancelOnSignal();
    CliCancelOnSignal(const CliCancelOnSignal&) = delete;
    CliCancelOnSignal& operator=(const CliCancelOnSignal&) = delete;
    static bool raised();
};

// Takes "--password-stdin" out of args; true when it was there.
bool TakePasswordStdinOption(QStringList& args);
// Checks that the password (VEKLINK_PASSWORD, or the first line of stdin with
// --password-stdin) grants at least `needed`. Prints why not and returns kExitAccess
// (kExitUsage for a line holding a NUL byte); kExitOk when it does.
int RequireAccessLevel(CliContext& ctx, const VekSettings& settings, int needed, bool fromStdin);
// The first line of standard input without its line end; nullopt at end of input, and for a
// line that holds a NUL byte (then *holdsNul is set).
std::optional<QString> ReadStdinLine(bool* holdsNul = nullptr);
QString NulPasswordMessage();

// The settings file and the folders "Work" and "DataLog".
VekSettings LoadCliSettings(const CliContext& ctx);

// Prints the flow's messages on stderr, one a line ("\r" inside a message as a line break);
// "Communication Error." is followed by what is known of the link's trouble.
void PrintFlowMessages(CliContext& ctx, const QList<FlowMessage>& messages);
// "Communication Error." and what is known of the link's trouble.
void PrintCommunicationError(CliContext& ctx);
// What is known of the link's trouble, if anything (after a failed box request).
void PrintLinkTrouble(CliContext& ctx);

int RunBoxVersion(const QStringList& args, CliContext& ctx);
int RunRead(const QStringList& args, CliContext& ctx);
int RunWrite(const QStringList& args, CliContext& ctx);
int RunService(const QStringList& args, CliContext& ctx);
int RunDownload(const QStringList& args, CliContext& ctx);
int RunTag(const QStringList& args, CliContext& ctx);
int RunHashPassword(const QStringList& args, CliContext& ctx);

}  // namespace vek

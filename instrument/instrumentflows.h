#pragma once
// The instrument window's work without its widgets: the requests of "Read Settings",
// "Write Settings", the service buttons and "Show Data Memory", the identity and settings they
// learn and the state the window keeps. The window shows them in its controls and shows the
// messages; the command-line tool prints them.
#include "codec/codec.h"
#include "core/clock.h"
#include "core/paths.h"
#include "instrument/instrumentidentity.h"
#include "protocol/exchange.h"
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QTime>
#include <functional>

namespace vek {

class Channel;
class HistoryRecording;

inline constexpr const char* kCommunicationError = "Communication Error.";

// What a message tells; the window shows it with the message dialog's kind of the same name.
enum class MessageKind { Warning, Error, Information };

// One message for the window's dialog.
struct FlowMessage {
    MessageKind kind = MessageKind::Error;
    QString text;
    bool operator==(const FlowMessage&) const = default;
};

// What an action did, for the window to show.
struct FlowOutcome {
    bool ran = false;  // false: refused to start (busy, no "Instr. ID")
    bool ok = false;
    bool refused = false;         // input the instrument cannot take; nothing was sent
    QList<FlowMessage> messages;  // in the order the window shows them
    QString clipboardText;        // serial padded to 8 digits after a good identity answer
    bool answered = false;        // a service command's answer came (acknowledged or not)
    bool cancelled = false;       // a read stopped on request; no message
};

enum class ServiceCommand { SelfTest, Calibration, Reset, ClearLog };

// Where a long action stands. A download counts pages of the data memory (pages that are still
// arriving count as far as their bytes reached); "Read Settings" and "Write Settings" count
// requests. done equals total only once the last answer is in.
struct FlowProgress {
    bool download = false;
    int done = 0;
    int total = 0;
    qint64 bytes = 0;      // data memory bytes received so far (download)
    int secondsLeft = -1;  // estimate from the wire rate; -1 while there is none
    int percent() const { return total > 0 ? int(qint64(done) * 100 / total) : 0; }
    bool operator==(const FlowProgress&) const = default;
};

// The words of a flow's progress, the same in the wait panel and on veklink-cli's stderr.
// "Page 120 of 256" for a download, "Step 3 of 9" for the other flows.
QString ProgressStepText(const FlowProgress& progress);
// "about 1 min 05 s left", "about 12 s left"; empty for an unknown estimate.
QString TimeLeftText(int seconds);
// A download's time left while pages remain; empty otherwise.
QString TimeLeftText(const FlowProgress& progress);
// The wait panel's line under the bar: "Page 120 of 256, about 12 s left" or "Step 3 of 9".
QString ProgressDetailText(const FlowProgress& progress);

struct DownloadOutcome {
    bool ran = false;
    bool ok = false;
    QString path;  // the data log file (also written after a failed one-request download)
    bool fileWritten = false;
    bool incomplete = false;        // a failed download's bytes, saved under the "incomplete" name
    int pagesPerRequest = 0;        // 0: one request
    bool pageCountLimited = false;  // the setting was above 255 and 255 was used
    int requests = 0;               // data memory requests sent
    bool saveFailed = false;        // the answers came but the file could not be written
    QString keptPath;               // in Work, what arrived when the file could not be written
    bool placeRefused = false;      // the file could not go where asked: nothing was sent
    bool cancelled = false;         // stopped on request: no file was written
    qint64 memoryBytes = 0;         // data memory bytes in the file written (no upload header)
    QString clipboardText;          // as FlowOutcome's, from the identity read before it
    QList<FlowMessage> messages;
};

// The clock checks of "Write Settings". The window reads its fields and the command line its
// options with them, so both take the same dates and times.
// Dates the instrument's clock holds: 2000 to 2099 (the year travels as year - 2000, BCD).
bool IsInstrumentDate(const QDate& date);
// How a time of day is written: exactly "hh:nn" (the command line), or as the time field leaves
// it, with any one separator and perhaps seconds ("hh:nn:ss").
enum class TimeText { Exact, Field };
// A time of day in whole minutes; invalid for any other text ("12345", "12:34x", "24:00").
QTime ParseEntryTime(const QString& text, TimeText form);

// The window's clock fields as typed, read by the write itself so that its refusals quote them.
struct ClockFields {
    QString date;  // the short date; empty: the PC's date and time
    QString time;
};

// The last action's outcome as the status bar shows it: "Selftest sent to 12345: acknowledged",
// "Reset failed: no answer", "Downloaded 8192 bytes to 12345_20261214_0930.DataLog".
QString ServiceOutcomeText(ServiceCommand command, const QString& address,
                           const FlowOutcome& outcome);
// "Read Settings of 12345: done", "Write Settings to 12345: done".
QString ReadOutcomeText(const QString& instrument, const FlowOutcome& outcome);
QString WriteOutcomeText(const QString& instrument, const FlowOutcome& outcome);
// How those texts name the instrument: by its serial, as the rest of the program does, once an
// identity answer was read; by its ID before.
QString OutcomeInstrumentName(const std::optional<InstrumentIdentity>& identity,
                              std::optional<quint8> address);
QString DownloadOutcomeText(const DownloadOutcome& outcome);

class InstrumentFlows {
public:
    struct Hooks {
        std::function<void()> pumpMessages;       // let pending window messages run
        std::function<void(bool)> setWaitCursor;  // hourglass on (true) / normal (false)
        // Shows messages at once, before the action goes on; without it they are handed back.
        std::function<void(const QList<FlowMessage>&)> showMessages;
        // Progress of a download or of the requests of a read or write.
        std::function<void(const FlowProgress&)> progress;
    };

    // Every request of these flows goes out on channel, which outlives them, as does the clock
    // (today's date, the PC's time, the download's stamp); files go into folders.
    InstrumentFlows(Channel& channel, Folders folders, const Clock& clock);
    ~InstrumentFlows();

    void setHooks(Hooks hooks);
    // Where every read, write, service command and download is remembered, failures included
    // (none: nothing is). It outlives the flows.
    void setRecorder(HistoryRecording* recorder) { recorder_ = recorder; }
    HistoryRecording* recorder() const { return recorder_; }
    // Why the last action's record was not written to the history (it then waits in the queue);
    // empty when it was, when it went to the window program's history thread (which reports
    // it), or when there is no history.
    const QString& historyNote() const { return historyNote_; }
    const Hooks& hooks() const { return hooks_; }
    Channel& channel() const { return channel_; }
    const Folders& folders() const { return folders_; }
    const Clock& clock() const { return clock_; }
    // The instrument last read; a failed radio module request keeps the module read before.
    const std::optional<InstrumentIdentity>& identity() const { return identity_; }
    // Starts from an instrument known from an earlier read: its address for the next requests,
    // its serial for the data log file.
    void setIdentity(const InstrumentIdentity& identity);
    // "Instr. ID": where the next requests go. None before the first identity answer; 0 once
    // "Write Settings" has started, until its read-back names the instrument again.
    std::optional<quint8> address() const { return address_; }
    // The clock entries and settings as the window shows them: a read refills what it read, a
    // write fills in the PC's clock where it used it.
    const InstrumentEntries& entries() const { return entries_; }
    void setEntries(const InstrumentEntries& entries) { entries_ = entries; }

    // applyAccessLevel's state: any level is stored; only 0 has the write rule below, and a
    // change down to 0 withdraws the permission an earlier read gave.
    void setAccessLevel(int level);
    int accessLevel() const { return level_; }
    // At level 0 "Write Settings" is usable only after a good read; at 1 and 2 always.
    bool writeSettingsAllowed() const;
    // Whether the entries hold settings read from the instrument now on the box: a good read
    // (or a write's read-back) of its settings page, and no read since that failed to reach an
    // instrument or found another one. Without them a write sends the form's defaults.
    bool holdsReadSettings() const { return lastReadSettings_.has_value(); }

    // ReadPageCount as the settings file gave it (0 or more). Above 255 the download uses 255.
    void setPageCount(int pages);
    int pageCount() const { return pageCount_; }

    bool busy() const { return busy_; }
    // Asks the running read or download to stop after the current read call; a new action
    // clears it. A write is never stopped half-way.
    void requestCancel() { cancelRequested_ = true; }
    bool cancelRequested() const { return cancelRequested_; }
    // Also asked between requests and read calls of a download (the CLI's signal flag).
    void setCancelCheck(std::function<bool()> check) { cancelCheck_ = std::move(check); }
    // The image buffer: the last settings page or the last download.
    const QByteArray& image() const { return image_; }
    // The address of the next request (0 before any read).
    quint8 instrumentAddress() const { return address_.value_or(0); }

    // One request: fill, send, log; a failure with report on adds "Communication Error.".
    bool runVekCommand(ExchangeRecord& rec, quint8 addr, quint8 code, quint8 par1, quint8 par2,
                       quint8 par3, bool report, FlowOutcome& outcome);

    // "Read Settings" (withSettings) or the identity read before a download.
    FlowOutcome readInstrument(bool withSettings);
    // Command 0x02 start 0 count 0, five attempts; saves "Work/eeprom.dump".
    bool readSettingsPage(FlowOutcome& outcome);
    // "Write Settings" of these entries: address 0, then 0x08, 0x09, 0x05, 0x06, 0x04, 0x0D, 0x0E
    // and the read-back. A date outside 2000..2099 or an invalid time sends nothing and says why.
    FlowOutcome writeSettings(const InstrumentEntries& entries);
    // The same with the date and time read from the window's fields.
    FlowOutcome writeSettings(const InstrumentEntries& entries, const ClockFields& fields);

    // The four service buttons; nothing happens before an address is known.
    FlowOutcome runServiceCommand(ServiceCommand command);

    // The download of "Show Data Memory" with the page count kept above, into the data log
    // file (or into pathOverride when given).
    DownloadOutcome downloadDataMemory(const QString& pathOverride = {});
    // What "Show Data Memory" does when no instrument is known yet: the window refuses with
    // "No Instr. ID.", the command line asks the instrument first.
    enum class UnknownInstrument { Refuse, ReadFirst };
    // "Show Data Memory" answered with Yes, and `download` of the command line: the identity read
    // (its failures told at once through showMessages, else handed back first; they stop nothing
    // once an address is known), the download into the data log file or pathOverride, and the
    // second "Communication Error." of a failed download.
    DownloadOutcome loadNewData(UnknownInstrument unknown = UnknownInstrument::Refuse,
                                const QString& pathOverride = {});

private:
    // Marks the flows busy for one action; a click that arrives meanwhile starts nothing.
    class BusyScope {
    public:
        explicit BusyScope(InstrumentFlows& flows) : flows_(flows)
        {
            flows_.busy_ = true;
            flows_.cancelRequested_ = false;
        }
        ~BusyScope()
        {
            flows_.busy_ = false;
            flows_.stepsTotal_ = 0;
        }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        InstrumentFlows& flows_;
    };
    // The box has gone away: retries are pointless.
    bool deviceGone() const;
    void pump();
    void waitCursor(bool on);
    // The actions' work once the busy check passed: a read-back or the identity read before a
    // download runs inside the action that started it.
    FlowOutcome runRead(bool withSettings);
    FlowOutcome& stopRead(FlowOutcome& out);
    FlowOutcome startWrite(const InstrumentEntries& entries, const ClockFields* fields);
    FlowOutcome runWrite(const ClockFields* fields);
    // The settings page in the image buffer into the entries; a setting whose byte is missing
    // keeps its entry.
    void applySettingsPage();
    DownloadOutcome runDownload(const QString& pathOverride);
    bool downloadPaged(DownloadOutcome& out, int pages, int& pagesDone, int& blockPages,
                       int& requestsLeft);
    DownloadOutcome& cancelDownload(DownloadOutcome& out);
    bool cancelled() const;
    // Step counting of "Read Settings" and "Write Settings".
    void startSteps(int total);
    void stepDone();
    // Pages done and the bytes of the answer on its way, to the progress hook.
    void reportDownload(int pagesDone, int answerBytes, int blockPages, int requestsLeft);
    bool saveDataLog(DownloadOutcome& out, const QString& path);
    // CheckDataLogPlace before anything is sent; a refusal goes into out.
    bool checkDownloadPlace(DownloadOutcome& out, const QString& pathOverride);
    // The history's records of the actions (flowhistory.cpp).
    void recordRead(const FlowOutcome& outcome, bool withSettings);
    void recordWrite(const std::optional<InstrumentSettings>& before, const FlowOutcome& outcome);
    void recordService(ServiceCommand command, const FlowOutcome& outcome);
    void recordDownload(const DownloadOutcome& outcome);

    Channel& channel_;
    Folders folders_;
    const Clock& clock_;
    Hooks hooks_;
    std::optional<InstrumentIdentity> identity_;
    std::optional<quint8> address_;
    InstrumentEntries entries_;
    QByteArray image_;
    int level_ = 0;
    int pageCount_ = 0;
    bool busy_ = false;
    bool writeEnabledByRead_ = false;
    bool cancelRequested_ = false;
    std::function<bool()> cancelCheck_;
    int stepsDone_ = 0;
    int stepsTotal_ = 0;  // 0: no step counting
    quint32 downloadStart_ = 0;
    FlowProgress lastProgress_;
    HistoryRecording* recorder_ = nullptr;
    QString historyNote_;
    std::optional<InstrumentSettings> lastReadSettings_;  // the settings of the last good read
    QString lastReadSerial_;                              // the instrument they were read from
    InstrumentSettings sentSettings_;  // what the last write sent, before its read-back
};

}  // namespace vek

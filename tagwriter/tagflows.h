#pragma once
// The tag writer's read and write flows without the window: requests to the interface box
// ('R', 'W'), the exchange log, the refusals, and what the window shows afterwards.
#include "tagwriter/tagcontent.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace vek {

class Channel;

inline constexpr const char* kTagReadError = "Error reading TAG.";
inline constexpr const char* kTagWriteError = "Error writing TAG.";

// Shows a failed request's message ("Error reading TAG.", "Error writing TAG.") at once, before
// the exchange is logged, while the flow waits; the message is also kept in the outcome.
using TagFailureNotice = std::function<void(const QString&)>;

struct TagReadOutcome {
    bool ok = false;               // the 'R' request succeeded
    TagKind kind = TagKind::Name;  // the radio button the window checks
    QString text;                  // what "Tag Data" shows
    QByteArray raw;                // the 30 answer bytes (missing ones 0)
    QStringList messages;          // "Error reading TAG." when the request failed
};

struct TagWriteOutcome {
    bool refused = false;     // nothing was sent; messages holds why
    bool ok = false;          // the 'W' request succeeded
    QByteArray payload;       // what was sent
    QStringList messages;     // the refusal, or "Error writing TAG." then the read-back's, then
                              // the mismatch
    TagReadOutcome readBack;  // the read flow run after the write (not after a refusal)
    // "The tag holds Name "EVE!!" instead of Name "EVE"." when the write was answered but the
    // read-back shows other content; empty otherwise.
    QString mismatch;
};

// What the window does between the steps of a write: the wait panel before the 'W' request,
// the failure messages at once, and the clean-up before the read-back.
struct TagWriteHooks {
    std::function<void()> sending;
    TagFailureNotice notice;
    std::function<void()> readingBack;
};

// "Name: EVE", "Base station: 00000001".
QString TagContentText(TagKind kind, const QString& text);
// "The tag holds Name "EVE!!" instead of Name "EVE"."
QString TagMismatchText(const TagReadOutcome& held, TagKind kind, const QString& writtenText);
// The status bar's line: "Read Tag: Name: EVE", "Read Tag failed: Error reading TAG.",
// "Write Tag: Name: EVE", "Write Tag: the tag holds other content".
QString TagReadOutcomeText(const TagReadOutcome& outcome);
QString TagWriteOutcomeText(const TagWriteOutcome& outcome);

// Each flow sends its requests on channel.
TagReadOutcome ReadTagFlow(Channel& channel, const TagFailureNotice& notice = {});
// Refuses an empty text ("No data to write."), a Base-ID that is not eight characters
// ("6791: ...") or that does not fit three bytes; otherwise writes, logs, reads the tag back and
// compares what it holds with what was written.
TagWriteOutcome WriteTagFlow(Channel& channel, TagKind kind, const QString& text,
                             const TagWriteHooks& hooks = {});

}  // namespace vek

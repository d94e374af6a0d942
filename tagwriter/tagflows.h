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
    QStringList messages;     // the refusal, or "Error writing TAG." then the read-back's
    TagReadOutcome readBack;  // the read flow run after the write (not after a refusal)
};

// Each flow sends its requests on channel.
TagReadOutcome ReadTagFlow(Channel& channel, const TagFailureNotice& notice = {});
// Refuses an empty text ("No data to write."), a Base-ID that is not eight characters
// ("6791: ...") or that does not fit three bytes; otherwise writes, logs and reads the tag back.
TagWriteOutcome WriteTagFlow(Channel& channel, TagKind kind, const QString& text);
// The same refusals and the 'W' request with its exchange log, without the read-back (readBack
// stays empty): the window shows the write's outcome before it reads the tag again.
TagWriteOutcome WriteTagRequest(Channel& channel, TagKind kind, const QString& text,
                                const TagFailureNotice& notice = {});

}  // namespace vek

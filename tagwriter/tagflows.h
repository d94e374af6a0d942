#pragma once
// The tag writer's read and write flows without the window: requests to the interface box
// ('R', 'W'), the exchange log, the refusals, and what the window shows afterwards.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vek {

class Channel;

inline constexpr const char* kTagReadError = "Error reading TAG.";
inline constexpr const char* kTagWriteError = "Error writing TAG.";
inline constexpr const char* kTagNoData = "No data to write.";
inline constexpr const char* kTagBaseIdDigits = "6791: The Base-ID must consist of eight numbers.";
inline constexpr const char* kTagBaseIdRange =
    "The Base-ID must lie between 00000000 and 16777215.";

// The checked radio button of the "Type" group.
enum class TagChoice { Name, TeamTruck, BaseStation };

struct TagReadOutcome {
    bool ok = false;          // the 'R' request succeeded
    TagChoice choice = TagChoice::Name;
    QString text;             // what "Tag Data" shows
    QByteArray raw;           // the 30 answer bytes (missing ones 0)
    QStringList messages;     // "Error reading TAG." when the request failed
};

struct TagWriteOutcome {
    bool refused = false;     // nothing was sent
    bool ok = false;          // the 'W' request succeeded
    QByteArray payload;       // what was sent
    QStringList messages;     // refusal text or "Error writing TAG.", then the read-back's
    TagReadOutcome readBack;  // the read flow run after the write (not after a refusal)
};

// nullptr: the program's channel.
TagReadOutcome ReadTagFlow(Channel* channel = nullptr);
// Refuses an empty text, a Base-ID that is not eight characters or above 16777215; otherwise
// writes, logs and reads the tag back.
TagWriteOutcome WriteTagFlow(TagChoice choice, const QString& text, Channel* channel = nullptr);

}  // namespace vek

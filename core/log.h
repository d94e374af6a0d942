#pragma once
// The program's one log: the main window's panel, the command-line tool's stderr, or a test's list.
// The channel to the box holds the sink its exchanges are logged to (Channel::log); a line
// without a channel (start-up) is handed the sink by whoever writes it.
#include <QString>
#include <functional>

namespace vek {

using LogSink = std::function<void(const QString&)>;

// Appends one line to the sink; does nothing while there is none (log panel hidden).
void LogLine(const LogSink& sink, const QString& text);

}  // namespace vek

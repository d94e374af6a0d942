#pragma once
// The program's one log: the main window's panel, the command-line tool's stderr, or a test's list.
#include <QString>
#include <functional>

namespace vek {

using LogSink = std::function<void(const QString&)>;

// Appends one line to the current sink; does nothing while there is none (log panel hidden).
void LogLine(const QString& text);
// Installs the sink (an empty function removes it). Returns the previous one.
LogSink SetLogSink(LogSink sink);

}  // namespace vek

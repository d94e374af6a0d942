#include "core/log.h"

#include <utility>

namespace vek {

namespace {
LogSink& Sink()
{
    static LogSink sink;
    return sink;
}
}  // namespace

void LogLine(const QString& text)
{
    // Copy first: a sink may replace itself while it runs.
    const LogSink sink = Sink();
    if (sink)
        sink(text);
}

LogSink SetLogSink(LogSink sink)
{
    return std::exchange(Sink(), std::move(sink));
}

}  // namespace vek

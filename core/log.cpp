#include "core/log.h"

namespace vek {

void LogLine(const LogSink& sink, const QString& text)
{
    // Copy first: a sink may replace itself while it runs.
    const LogSink call = sink;
    if (call)
        call(text);
}

}  // namespace vek

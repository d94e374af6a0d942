// veklink-cli download [--pages P] [--out FILE]: the data memory download of "Show Data Memory".
#include "cli/cmd_flowsupport.h"
#include "core/paths.h"
#include "instrument/download.h"

#include <QDir>

namespace vek {

int RunDownload(const QStringList& args, CliContext& ctx)
{
    std::optional<int> pages;
    QString outPath;
    QStringList rest = args;
    while (!rest.isEmpty()) {
        const QString a = rest.takeFirst();
        if ((a == QLatin1String("--pages") || a == QLatin1String("--out")) && rest.isEmpty())
            return CliUsageError(
                ctx, QStringLiteral("download: ") + a + QStringLiteral(" needs a value"));
        if (a == QLatin1String("--pages")) {
            bool ok = false;
            const int p = rest.takeFirst().toInt(&ok);
            if (!ok || p < 0)
                return CliUsageError(
                    ctx, QStringLiteral("download: --pages takes 0 (one request) or a page count"));
            pages = p;
        } else if (a == QLatin1String("--out")) {
            outPath = rest.takeFirst();
            if (outPath.isEmpty())
                return CliUsageError(ctx, QStringLiteral("download: --out needs a file name"));
        } else {
            return CliUsageError(ctx, QStringLiteral("download: unexpected argument ") + a);
        }
    }

    // Where the file goes is checked before the box is even opened: a download of some seconds
    // is not thrown away at its end.
    QString placeError;
    if (!CheckDataLogPlace(ctx.folders, outPath, &placeError)) {
        ctx.errLine(QStringLiteral("veklink-cli: download: ") + placeError);
        return kExitUsage;
    }

    CliInstrumentSession session(ctx);
    int rc = kExitOk;
    if (!session.open(&rc))
        return rc;
    InstrumentFlows& flows = session.flows();
    flows.setPageCount(pages ? *pages : session.settings().readPageCount);
    CliCancelOnSignal cancelOnSignal(flows);
    CliProgress progress(ctx, flows);
    // The identity read's failures (a failed radio module request, say) are told as they come,
    // on a line of their own; they stop the download only when not even the ID came back.
    InstrumentFlows::Hooks hooks = flows.hooks();
    hooks.showMessages = [&](const QList<FlowMessage>& messages) {
        progress.finish();
        PrintFlowMessages(ctx, messages);
    };
    flows.setHooks(std::move(hooks));
    const DownloadOutcome d =
        flows.loadNewData(InstrumentFlows::UnknownInstrument::ReadFirst, outPath);
    progress.finish();
    if (d.cancelled) {
        // Nothing was written; a signal during the identity read stops it as well.
        ctx.errLine(QStringLiteral("Cancelled."));
        return kExitCancelled;
    }
    if (!flows.address())
        return kExitFailed;
    if (d.pageCountLimited)
        ctx.errLine(QStringLiteral("Page count %1 is above 255: 255 pages per request were read.")
                        .arg(flows.pageCount()));
    if (!d.ok) {
        // The window's second "Communication Error." says nothing new here.
        QList<FlowMessage> messages;
        for (const FlowMessage& m : d.messages) {
            if (m.text != QLatin1String(kCommunicationError) || !messages.contains(m))
                messages << m;
        }
        PrintFlowMessages(ctx, messages);
        // The instrument answered but the file could not be written: an output's failure.
        return d.saveFailed ? kExitInput : kExitFailed;
    }
    ctx.outLine(QDir::toNativeSeparators(d.path));
    return kExitOk;
}

}  // namespace vek

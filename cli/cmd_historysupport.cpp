#include "cli/cmd_historysupport.h"

#include "core/paths.h"
#include "core/textroutines.h"

#include <QDir>

namespace vek {

CliHistory::CliHistory(CliContext& ctx, InstrumentFlows& flows) : ctx_(ctx), flows_(flows)
{
    HistoryConfig config = HistoryConfigFor(ctx.database, ctx.settings(), ctx.folders);
    if (!config.notice.isEmpty())
        ctx.errLine(QStringLiteral("veklink-cli: ") + config.notice);
    if (config.address.engine == HistoryEngine::Off)
        return;
    recorder_ = std::make_unique<HistoryRecorder>(std::move(config));
    if (recorder_->waiting() > 0)
        recorder_->sync();
    flows_.setRecorder(recorder_.get());
}

CliHistory::~CliHistory()
{
    if (!recorder_)
        return;
    if (!flows_.historyNote().isEmpty())
        ctx_.errLine(QStringLiteral("veklink-cli: ") + flows_.historyNote());
    flows_.setRecorder(nullptr);
}

// A table for the terminal: each column as wide as its widest cell, numbers to the right; the
// last column is not padded.
void PrintColumns(CliContext& ctx, const QStringList& headers, const QList<QStringList>& rowsIn,
                  const QList<int>& rightAligned)
{
    // Names, serials and file names come from the module: their control characters are shown,
    // never sent to the terminal.
    QList<QStringList> rows;
    for (const QStringList& row : rowsIn) {
        QStringList shown;
        for (const QString& cell : row)
            shown << VisibleText(cell);
        rows.append(shown);
    }
    QList<qsizetype> width;
    for (const QString& h : headers)
        width.append(h.size());
    for (const QStringList& row : rows)
        for (int c = 0; c < row.size() && c < width.size(); ++c)
            width[c] = qMax(width[c], row[c].size());
    auto line = [&](const QStringList& cells) {
        QString text = QStringLiteral(" ");
        for (int c = 0; c < cells.size(); ++c) {
            const bool last = c + 1 == cells.size();
            const int w = int(width[c]);
            text += u' ';
            if (rightAligned.contains(c))
                text += cells[c].rightJustified(w);
            else
                text += last ? cells[c] : cells[c].leftJustified(w);
            if (!last)
                text += u' ';
        }
        ctx.outLine(text);
    };
    line(headers);
    for (const QStringList& row : rows)
        line(row);
}

// The store of this run, or the reason on stderr (exit 1).
HistoryStore* OpenStore(CliContext& ctx, HistoryRecorder& recorder)
{
    QString error;
    HistoryStore* store = recorder.store(&error);
    if (!store)
        ctx.errLine(QStringLiteral("veklink-cli: ") + error);
    return store;
}

int SaveListCsv(CliContext& ctx, const QString& path, const QString& csv, const QString& what)
{
    QString error;
    if (!WriteFileAtomically(path, csv.toUtf8(), &error)) {
        ctx.errLine(QStringLiteral("veklink-cli: ") + error);
        return kExitInput;
    }
    ctx.outLine(QStringLiteral("Saved %1 as %2").arg(what, QDir::toNativeSeparators(path)));
    return kExitOk;
}

}  // namespace vek

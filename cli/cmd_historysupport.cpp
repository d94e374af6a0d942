/*
 * Ties a history recorder to the flows of one device command. The constructor sends waiting
 * records first, then lends the flows its recorder; the destructor reports the flows' note and
 * withdraws the pointer before the recorder is destroyed. With the history off, no recorder
 * exists.
 */
#include "cli/cmd_historysupport.h"

namespace vek {

CliHistory::CliHistory(CliContext& ctx, InstrumentFlows& flows) : ctx_(ctx), flows_(flows)
{
    HistoryConfig config = HistoryConfigFor(ctx.database, ctx.Settings(), ctx.folders);
    if (!config.notice.isEmpty())
        ctx.Err(QStringLiteral("veklink-cli: ") + config.notice);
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
        ctx_.Err(QStringLiteral("veklink-cli: ") + flows_.historyNote());
    flows_.setRecorder(nullptr);
}

}  // namespace vek

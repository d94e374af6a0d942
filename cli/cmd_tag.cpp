// veklink-cli tag read [--json] [--serial N] | tag write [--serial N] --name TEXT | --team TEXT |
// --base NNNNNNNN | --wearer ID
#include "cli/cmd_flowsupport.h"
#include "cli/jsonout.h"
#include "core/textroutines.h"
#include "history/historyrecorder.h"
#include "history/workshopstore.h"
#include "tagwriter/tagflows.h"
#include "tagwriter/taghistory.h"

#include <QRegularExpression>
#include <functional>
#include <memory>

namespace vek {

namespace {

// These are the words scripts read in the JSON. Name leaves the switch by break, so the last
// return serves it and also gives the function a value on every path.
QString KindKey(TagKind kind)
{
    switch (kind) {
    case TagKind::Team: return QStringLiteral("team");
    case TagKind::Base: return QStringLiteral("base");
    case TagKind::Name: break;
    }
    return QStringLiteral("name");
}

// JSON carries the tag's text as it is, with its kind beside it. The plain line joins both through
// TagContentText and passes them through VisibleText.
void PrintTag(CliContext& ctx, const TagReadOutcome& tag, bool json)
{
    if (json) {
        JsonOut o = JsonOut::object();
        o.add(QStringLiteral("kind"), JsonOut::string(KindKey(tag.kind)))
            .add(QStringLiteral("text"), JsonOut::string(tag.text));
        ctx.outLine(o.toText());
    } else {
        ctx.outLine(VisibleText(TagContentText(tag.kind, tag.text)));
    }
}

// The store of the run's history for a question before the tag is touched; null with the exit
// code when there is none.
std::unique_ptr<HistoryRecorder> HistoryForQuestion(CliContext& ctx, const QString& why, int* rc)
{
    // The two ways to fail have different exit codes: a history that is turned off is a usage
    // error, a store that does not open is kExitFailed. *rc is left alone when a recorder is
    // returned.
    HistoryConfig history = HistoryConfigFor(ctx.database, ctx.settings(), ctx.folders);
    if (history.address.engine == HistoryEngine::Off) {
        *rc = CliUsageError(ctx, QStringLiteral("tag: %1 needs the history, which is turned off "
                                                "(HistoryDatabase=off)")
                                     .arg(why));
        return nullptr;
    }
    auto recorder = std::make_unique<HistoryRecorder>(std::move(history));
    QString error;
    if (!recorder->store(&error)) {
        ctx.errLine(QStringLiteral("veklink-cli: ") + error);
        *rc = kExitFailed;
        return nullptr;
    }
    return recorder;
}

// A set number given for --serial, as the serial of its instrument.
bool SerialOfSet(CliContext& ctx, QString* serial, int* rc)
{
    const std::unique_ptr<HistoryRecorder> recorder =
        HistoryForQuestion(ctx, QStringLiteral("a set number"), rc);
    if (!recorder)
        return false;
    QString error;
    // The dereference relies on HistoryForQuestion, which returns a recorder only after store()
    // gave a store. The recorder lives to the end of the function and so outlasts ws.
    WorkshopStore ws(*recorder->store(&error));
    const QString found = ws.setOwner(*serial, &error);
    // The error is looked at before the empty result, because an empty serial with no error means
    // that the set is unknown, which is the user's mistake and not the store's.
    if (!error.isEmpty()) {
        ctx.errLine(QStringLiteral("veklink-cli: ") + error);
        *rc = kExitFailed;
        return false;
    }
    if (found.isEmpty()) {
        *rc = CliUsageError(ctx, QStringLiteral("tag: --serial %1 is no serial number and no "
                                                "set in the history")
                                     .arg(VisibleText(*serial)));
        return false;
    }
    *serial = found;
    return true;
}

// The roster's tag text of the wearer with this id; false with the exit code when there is none
// or it is more than a tag holds.
bool WearerTagText(CliContext& ctx, const QString& id, QString* text, int* rc)
{
    const std::unique_ptr<HistoryRecorder> recorder =
        HistoryForQuestion(ctx, QStringLiteral("--wearer"), rc);
    if (!recorder)
        return false;
    QString error;
    WorkshopStore ws(*recorder->store(&error));
    const std::optional<Wearer> wearer = ws.wearer(id, &error);
    if (!error.isEmpty()) {
        ctx.errLine(QStringLiteral("veklink-cli: ") + error);
        *rc = kExitFailed;
        return false;
    }
    if (!wearer) {
        *rc = CliUsageError(
            ctx, QStringLiteral("tag write: no wearer %1 in the roster").arg(VisibleText(id)));
        return false;
    }
    // Checked while the tag is still untouched: RunTag opens the link only after this function has
    // succeeded. A text of exactly kTagTextMaxLength characters passes.
    if (wearer->tagText.size() > kTagTextMaxLength) {
        *rc = CliUsageError(ctx, QStringLiteral("tag write: \"%1\" is %2 characters; a tag "
                                                "holds %3")
                                     .arg(VisibleText(wearer->tagText))
                                     .arg(wearer->tagText.size())
                                     .arg(kTagTextMaxLength));
        return false;
    }
    *text = wearer->tagText;
    return true;
}

}  // namespace

// Arguments and questions to the history are settled first, then the link is opened, then the tag
// is read or written, and the outcome is recorded last. An error in the first part thus leaves the
// tag alone.
int RunTag(const QStringList& args, CliContext& ctx)
{
    QStringList rest = args;
    if (rest.isEmpty())
        return CliUsageError(ctx, QStringLiteral("tag: read or write?"));
    const QString action = rest.takeFirst();
    const bool json = rest.removeAll(QStringLiteral("--json")) > 0;
    // The instrument the tag is filed under in the history; none: the tag stands alone.
    QString serial;
    if (const qsizetype at = rest.indexOf(QStringLiteral("--serial")); at >= 0) {
        static const QRegularExpression digits(QStringLiteral("^\\d{1,10}$"));
        if (at + 1 >= rest.size())
            return CliUsageError(ctx, QStringLiteral("tag: --serial needs the instrument's "
                                                     "serial number (decimal digits) or set"));
        // One to ten digits are taken as a serial without asking the history, so "12345" works
        // with the history turned off. Other text, such as "A12", is looked up as a set and
        // replaced by the serial of its instrument.
        serial = rest.at(at + 1);
        if (!digits.match(serial).hasMatch()) {
            int rc = kExitOk;
            if (!SerialOfSet(ctx, &serial, &rc))
                return rc;
        }
        // Both the option and its value go, since the checks below count what is left: two
        // arguments for write, none for read.
        rest.remove(at, 2);
    }
    // Stays empty for a read; this is what chooses between the two halves after the link is open.
    std::optional<TagKind> kind;
    QString text;
    if (action == QLatin1String("write")) {
        if (rest.size() != 2)
            return CliUsageError(ctx, QStringLiteral("tag write: give one of --name, --team or "
                                                     "--base with its text, or --wearer ID"));
        const QString option = rest.at(0);
        if (option == QLatin1String("--wearer")) {
            kind = TagKind::Name;
            int rc = kExitOk;
            if (!WearerTagText(ctx, rest.at(1), &text, &rc))
                return rc;
            // Puts the roster's text where the other options have theirs, so the common assignment
            // below serves --wearer too.
            rest[1] = text;
        } else if (option == QLatin1String("--name"))
            kind = TagKind::Name;
        else if (option == QLatin1String("--team"))
            kind = TagKind::Team;
        else if (option == QLatin1String("--base"))
            kind = TagKind::Base;
        else
            return CliUsageError(ctx, QStringLiteral("tag write: unexpected argument ") + option);
        text = rest.at(1);
    } else if (action != QLatin1String("read") || !rest.isEmpty()) {
        // With nothing left over, the action itself was the wrong word; otherwise the first
        // surplus argument is named.
        return CliUsageError(ctx, QStringLiteral("tag: unexpected argument ")
                                      + (rest.isEmpty() ? action : rest.first()));
    }

    const VekSettings settings = LoadCliSettings(ctx);
    CliLink link;
    int rc = kExitOk;
    if (!link.open(ctx, settings, &rc))
        return rc;

    // A record never stops the operation it describes: what keeps it from the database is said.
    const auto record = [&](const std::function<QString(HistoryRecording*)>& write) {
        // The recorder is made only when there is an outcome to record, and lives for that one
        // call. The serial is set before write runs, so that the record is filed under it; it is
        // empty without --serial.
        HistoryConfig history = HistoryConfigFor(ctx.database, ctx.settings(), ctx.folders);
        if (history.address.engine == HistoryEngine::Off)
            return;
        HistoryRecorder recorder(std::move(history));
        recorder.setBenchSerial(serial);
        if (const QString note = write(&recorder); !note.isEmpty())
            ctx.errLine(QStringLiteral("veklink-cli: ") + note);
    };
    if (!kind) {
        const TagReadOutcome tag = ReadTagFlow(link.channel());
        // Recorded before the outcome is checked, so a failed read is handed to the history as
        // well.
        record([&](HistoryRecording* r) { return RecordTagRead(r, tag); });
        if (!tag.ok) {
            for (const QString& m : tag.messages)
                ctx.errLine(m);
            PrintLinkTrouble(ctx);
            return kExitFailed;
        }
        PrintTag(ctx, tag, json);
        return kExitOk;
    }
    const TagWriteOutcome w = WriteTagFlow(link.channel(), *kind, text);
    // Comes before the exits below, so refused and failed writes are passed on too. text is what
    // was asked for, w what came of it.
    record([&](HistoryRecording* r) { return RecordTagWrite(r, *kind, text, w); });
    for (const QString& m : w.messages)
        ctx.errLine(m);
    if (w.refused)
        return kExitUsage;
    // Prints what the tag holds now, not what was asked for, and does so even when the two differ.
    if (w.readBack.ok)
        PrintTag(ctx, w.readBack, json);
    // The tag holding other content than was written is a failed write, said on stderr above.
    return w.ok && w.readBack.ok && w.mismatch.isEmpty() ? kExitOk : kExitFailed;
}

}  // namespace vek

// The History tool's "Incident…": the selected stored sessions, decoded on the history thread,
// handed to the program's incident window.
#include "history/historywindow.h"

#include <QLabel>

namespace vek {

void HistoryWindow::openIncidentOfSelected()
{
    const QList<StoredSessionPick> picks = selectedSessionPicks();
    if (picks.isEmpty()) {
        searchResult->setText(QStringLiteral("Select the sessions of the incident."));
        return;
    }
    if (!context_.openIncident)
        return;
    struct Wearers {
        QString error;
        QList<IncidentWearer> list;
    };
    const QDate today = context_.clock->today();
    ++waiting_;
    context_.worker->ask<Wearers>(
        this,
        [picks, today](HistoryRecorder& recorder) {
            Wearers w;
            if (HistoryStore* store = recorder.store(&w.error))
                StoredIncidentWearers(*store, picks, today, &w.list, &w.error);
            // A question that failed closes the connection; the next one opens it again.
            if (!w.error.isEmpty())
                recorder.closeConnection();
            return w;
        },
        [this](const Wearers& w) {
            --waiting_;
            if (!w.error.isEmpty())
                messenger().show(w.error, DialogKind::Error, DialogButton::OK);
            else if (!w.list.isEmpty())
                context_.openIncident(this, Incident{{}, w.list});
        });
}

}  // namespace vek

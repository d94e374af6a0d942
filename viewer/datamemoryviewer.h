#pragma once
// The data memory viewer: header with serial and totals, the chart of one session at a time,
// the session list and, for service staff, the hex view, the record log and the session table.
// The creator sets the file path (and may preset the header labels), shows the window modally
// and deletes it afterwards; the file is loaded and decoded when the window is shown.
#include "viewer/datamemory.h"

#include <QDialog>
#include <QLabel>
#include <QString>

class QAction;

namespace vek {

class ListView;
class Memo;
class PageControl;
class Panel;
class ToolBar;
class SessionChart;

class DataMemoryViewer : public QDialog {
    Q_OBJECT
public:
    explicit DataMemoryViewer(QWidget* parent = nullptr);
    ~DataMemoryViewer() override;

    // Path of the data memory file to show; set before showing.
    void SetFileName(const QString& path) { FileName = path; }
    QString fileName() const { return FileName; }

    // Shows the window modally (loading happens as it appears); returns the dialog result.
    int ShowModal() { return exec(); }

    void glistSelectItem(int row, bool selected);
    void clDblClick();
    void DoCloseExecute();
    void DoPrintExecute();

    // Whether the Debug setting showed the tabs (read at creation).
    bool debugTabs() const { return debugTabs_; }
    // Everything decoded by the last loading.
    const DataMemoryContent& content() const { return content_; }

    // Controls, named after their role.
    ToolBar* CToolBar1 = nullptr;
    QAction* DoClose = nullptr;
    QAction* DoPrint = nullptr;
    PageControl* CPageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;   // "Diagram"
    QWidget* TabSheet2 = nullptr;   // "Debug"

    Panel* Panel1 = nullptr;      // header
    QLabel* Label1 = nullptr;       // "Serial #:"
    QLabel* lSerial = nullptr;
    QLabel* Label7 = nullptr;       // "TAG:"
    QLabel* lTag = nullptr;
    QLabel* Label3 = nullptr;       // "Instrument Upload Time:"
    QLabel* lUploadTime = nullptr;
    QLabel* Label4 = nullptr;       // "Cumulative pressurizations:"
    QLabel* lCumPressure = nullptr;
    QLabel* Label5 = nullptr;       // "Cumulative Time:"
    QLabel* LCumTime = nullptr;
    QLabel* Label6 = nullptr;       // "Identifier:"
    QLabel* lIdentifier = nullptr;

    Panel* Panel2 = nullptr;      // session list with its title bar
    Panel* Panel3 = nullptr;      // "Session" title bar
    ListView* glist = nullptr;
    SessionChart* Chart1 = nullptr;

    Memo* da = nullptr;           // hex view
    Memo* Memo1 = nullptr;        // record log
    ListView* cl = nullptr;       // session table

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void BuildDiagramPage();
    void BuildDebugPage();

    QString FileName;
    DataMemoryContent content_;
    bool debugTabs_ = false;
    bool loaded_ = false;
};

}  // namespace vek

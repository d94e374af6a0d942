#pragma once
// The info window: the program's version in the caption and, on request, the interface box's
// firmware version.
#include "core/versionres.h"

#include <QDialog>

class QAction;

namespace vek {

class TCButton;
class TCPanel;
class TCToolBar;

class TInfoMainForm : public QDialog {
    Q_OBJECT
public:
    explicit TInfoMainForm(QWidget* parent = nullptr);
    ~TInfoMainForm() override;

    void VersionBtnClick();
    void DoCloseExecute();

    // The caption from the four version texts: "Info Version: 05.06 Build 829".
    static QString CaptionFor(const TCVersionRes& version);

    TCToolBar* ToolBar1 = nullptr;
    QAction* DoClose = nullptr;
    TCPanel* HeaderPanel = nullptr;
    TCButton* VersionBtn = nullptr;
    TCVersionRes aVersionRes;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
};

}  // namespace vek

#pragma once
// The info window: the program's version in the caption and, on request, the interface box's
// firmware version.
#include "core/versionres.h"

#include <QDialog>

class QAction;

namespace vek {

class Button;
class Channel;
class Panel;
class ToolBar;

class InfoDialog : public QDialog {
    Q_OBJECT
public:
    // channel: where "Version" asks the box.
    explicit InfoDialog(Channel& channel, QWidget* parent = nullptr);
    ~InfoDialog() override;

    void VersionBtnClick();
    void DoCloseExecute();

    // The caption from the four version texts: "Info Version: 05.06 Build 829".
    static QString CaptionFor(const VersionResource& version);

    ToolBar* ToolBar1 = nullptr;
    QAction* DoClose = nullptr;
    Panel* HeaderPanel = nullptr;
    Button* VersionBtn = nullptr;
    VersionResource aVersionRes;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();

    Channel& channel_;
};

}  // namespace vek

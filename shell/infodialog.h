#pragma once
// The info window: the program's version in the caption and, on request, the interface box's
// firmware version.
#include "core/versionres.h"
#include "ui/msgdialog.h"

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
    explicit InfoDialog(Channel& channel, QWidget* parent = nullptr,
                        Messages messages = Messages());
    ~InfoDialog() override;

    void versionClicked();
    void closeTriggered();

    // The caption from the four version texts: "Info Version: 05.06 Build 829".
    static QString captionFor(const VersionResource& version);

    ToolBar* toolBar = nullptr;
    QAction* closeAction = nullptr;
    Panel* headerPanel = nullptr;
    Button* versionButton = nullptr;
    VersionResource versionResource;

    // Also the close box's way: while the version is asked for, it asks whether to stop the
    // request.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fitAndShowOwnVersion();
    bool mayCloseNow();

    Channel& channel_;
    Messages messages_;
    bool reading_ = false;
    bool stopRequested_ = false;
    bool closePending_ = false;
};

}  // namespace vek

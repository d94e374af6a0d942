#pragma once
// The password window: the typed password selects the access level.
#include "core/settings.h"
#include "ui/msgdialog.h"

#include <QDialog>

namespace vek {

class Button;
class LabelledEdit;

class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit PasswordDialog(const VekSettings& settings, QWidget* parent = nullptr,
                            Messages messages = Messages());
    ~PasswordDialog() override;

    // 0 until a password was accepted.
    int level() const { return level_; }
    void setLevel(int level) { level_ = level; }

    void okClicked();      // "OK"
    void cancelClicked();  // "Cancel"

    LabelledEdit* passwordEdit = nullptr;
    Button* okButton = nullptr;
    Button* cancelButton = nullptr;

protected:
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    void passwordKeyDown(int key);

    VekSettings settings_;
    Messages messages_;
    int level_ = 0;
};

// Shows the password window modally and returns the level it granted; 0 when it was
// cancelled or closed.
int ChooseAccessLevel(const VekSettings& settings, QWidget* parent = nullptr,
                      const Messages& messages = Messages());

}  // namespace vek

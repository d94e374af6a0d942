#pragma once
// The password window: the typed password selects the access level.
#include "core/settings.h"

#include <QDialog>

namespace vek {

class TCButton;
class TCEdit;

class TPWDForm : public QDialog {
    Q_OBJECT
public:
    explicit TPWDForm(const VekSettings& settings, QWidget* parent = nullptr);
    ~TPWDForm() override;

    // 0 until a password was accepted.
    int Level() const { return level_; }
    void SetLevel(int level) { level_ = level; }

    void CButton1Click();  // "OK"
    void CButton2Click();  // "Cancel"

    TCEdit* PWD = nullptr;
    TCButton* CButton1 = nullptr;
    TCButton* CButton2 = nullptr;

protected:
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void PWDKeyDown(int key);

    VekSettings settings_;
    int level_ = 0;
};

// Shows the password window modally and returns the level it granted; 0 when it was
// cancelled or closed.
int ChooseAccessLevel(const VekSettings& settings, QWidget* parent = nullptr);

}  // namespace vek

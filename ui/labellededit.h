#pragma once
// LabelledEdit: the labelled edit field of every window: a flat single-line edit with its own
// caption label (captionLabel()) and an input style (editStyle: normal, numeric, date, time).
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include "ui/editrules.h"
#include "ui/msgdialog.h"

namespace vek {

enum class LabelPosition { Hide, Above, Below, Left, Right };

class LabelledEdit;

// The caption label bound to a field: filled with the button face colour, framed in the
// border colour, caption in the field's font. Lives on the field's parent; moves, shows,
// hides, enables and disables with the field.
class BoundLabel : public QLabel {
    Q_OBJECT
public:
    explicit BoundLabel(LabelledEdit* owner);
    void setCaption(const QString& caption);  // use this rather than setText: it re-places
    QString caption() const { return text(); }
    // Design width of the label (used left or right of the field); the height follows the field.
    void setLabelWidth(int width);
    // Until a width is set (or the label resized), the width follows the caption.
    bool autoWidth() const { return autoWidth_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class LabelledEdit;
    LabelledEdit* owner_;
    bool autoWidth_ = true;
};

// Dates and times follow the application's default locale (QLocale(), the system's unless the
// program sets another) through the rules of core/datetimeformat.h.
class LabelledEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit LabelledEdit(QWidget* parent = nullptr);
    ~LabelledEdit() override;

    // Caption label.
    BoundLabel* captionLabel() const { return label_.data(); }
    void setLabelCaption(const QString& caption);  // shorthand for captionLabel()->setCaption
    LabelPosition labelPosition() const { return labelPosition_; }
    void setLabelPosition(LabelPosition position);
    int labelSpacing() const { return labelSpacing_; }
    void setLabelSpacing(int pixels);
    // Recomputes the label's place from the table of positions (done automatically).
    void placeLabel();

    // Input style; setting it takes effect at once (keys and drop-down button), text untouched.
    const EditStyle& editStyle() const { return style_; }
    void setEditStyle(const EditStyle& style);
    void setEditType(EditType type);  // editStyle.type
    EditType editType() const { return style_.type; }
    void setKeyMask(const QString& mask);  // editStyle.keyMask

    // Where "T", "N", the double click, the calendar and the offset box take today and now from:
    // the system's clock unless the window hands its own (which outlives the field).
    void setClock(const Clock& clock) { clock_ = &clock; }
    // How the field says why it refused an entry ("Entered value is too high").
    void setMessages(const Messages& messages) { messages_ = messages; }

    // Value operations.
    int integerValue() const;         // 0 when the text is not a whole number
    QDate dateValue() const;          // invalid when the text is not a date
    void setIntegerValue(int value);  // its decimal text

    // A field that only shows a value read elsewhere: disabled (no focus, no input, button face
    // background) but its text and caption in the normal text colour, readable as any other.
    void setValueDisplay(bool on);
    bool valueDisplay() const { return valueDisplay_; }

    // Password-style display: each typed character shown as `c` (a null char turns it off).
    void setPasswordChar(QChar c);

    // Drop-down (EditType::Date): opens the calendar below the field. Returns false when only the
    // focus was set (a second request right after a cancelled one) or the style has none.
    bool openDropDown();
    bool hasDropDownButton() const { return style_.type == EditType::Date; }
    QWidget* dropDownWidget() const { return dropDown_; }  // the open calendar, or nullptr
    // Offset box ("+"/"-" in date and time fields): opens it modally over the field.
    void openOffsetBox(QChar sign);
    QWidget* offsetBoxWidget() const { return offsetBox_; }  // the open box, or nullptr
    // What the offset box does with its entry ("14D" etc.); shows "Entered value is too high".
    void applyOffset(QChar sign, const QString& entry);

    // Text remembered when the field last got the focus.
    QString enterText() const { return enterText_; }
    // Field background in the current state.
    QColor backgroundColor() const;
    static constexpr int kDropDownWidth = 10;
    static constexpr int kDesignHeight = 19;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void setVisible(bool visible) override;

signals:
    // The field was left with a text other than the one it had when it got the focus.
    void changed(vek::LabelledEdit* sender);
    // The field was left (after its own tidying, before changed()).
    void editingLeft(vek::LabelledEdit* sender);
    // Every key pressed in the field, before the field's own handling (Enter and Escape included).
    void keyPressed(vek::LabelledEdit* sender, int key, Qt::KeyboardModifiers modifiers);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    friend class BoundLabel;
    void leaveField();
    void applyColors();
    void updateMargins();
    void dropDownClosed(bool taken, const QDate& date);
    bool canEdit() const { return isEnabled() && !isReadOnly(); }

    QPointer<BoundLabel> label_;
    bool placing_ = false;
    LabelPosition labelPosition_ = LabelPosition::Left;
    int labelSpacing_ = 0;
    EditStyle style_;
    const Clock* clock_ = &TheSystemClock();
    Messages messages_;
    QString enterText_;
    bool hot_ = false;
    bool valueDisplay_ = false;
    bool leaving_ = false;  // tidying / messages in progress
    bool entered_ = false;  // focus got and not yet left (popups and other programs aside)
    QPointer<QWidget> dropDown_;
    QPointer<QWidget> offsetBox_;
    QElapsedTimer lastDropDownCancel_;
    QChar passwordChar_;
};

}  // namespace vek

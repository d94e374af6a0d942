#pragma once
// The in-house controls every window is built from. They share the colour scheme of
// ui/colors.h: frames in the border colour, faces in the button face colour, the pale
// yellow of a focused field for "hot" (hovered) controls.
#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>

class QProgressBar;
class QShortcut;
class QTimer;

namespace vek {

// Custom-drawn push button; with a picture and no caption it is a picture button.
class Button : public QAbstractButton {
    Q_OBJECT
public:
    explicit Button(QWidget* parent = nullptr);
    explicit Button(const QString& caption, QWidget* parent = nullptr);

    void setCaption(const QString& caption) { setText(caption); }  // "&" marks the accelerator
    QString caption() const { return text(); }
    void setPicture(const QPixmap& picture);  // drawn centred (scaled down to fit)
    QPixmap picture() const { return picture_; }
    // Default button look (thicker frame); the owner decides what Enter does.
    void setDefault(bool on);
    bool isDefault() const { return default_; }
    // Modal result handed to a dialog parent's done() when clicked (0: none).
    void setModalResult(int result) { modalResult_ = result; }
    int modalResult() const { return modalResult_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;  // accelerators press at once

private:
    QPixmap picture_;
    bool default_ = false;
    bool hot_ = false;
    int modalResult_ = 0;
};

// Group box with a (by default bold) caption on a frame in the border colour.
class GroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit GroupBox(QWidget* parent = nullptr);
    explicit GroupBox(const QString& caption, QWidget* parent = nullptr);
    void setCaption(const QString& caption) { setTitle(caption); }
    void setCaptionBold(bool bold);
    // Top of the area below the caption, for placing children by pixel position.
    int captionHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool bold_ = true;
};

class RadioButton : public QRadioButton {
    Q_OBJECT
public:
    explicit RadioButton(QWidget* parent = nullptr);
    explicit RadioButton(const QString& caption, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    bool hot_ = false;
};

class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit CheckBox(QWidget* parent = nullptr);
    explicit CheckBox(const QString& caption, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    bool hot_ = false;
};

// Panel: a coloured area with an optional bevel, frame and centred caption.
enum class Bevel { None, Raised, Lowered, Frame };
class Panel : public QFrame {
    Q_OBJECT
public:
    explicit Panel(QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QColor color() const { return color_; }
    void setBevel(Bevel bevel);
    Bevel bevel() const { return bevel_; }
    void setCaption(const QString& caption);  // drawn centred; empty: none
    QString caption() const { return caption_; }
    void setCaptionColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    QColor captionColor_;
    Bevel bevel_ = Bevel::None;
    QString caption_;
};

// Single-line plain label in the family font, transparent background.
class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(const QString& caption = QString(), QWidget* parent = nullptr);
};

// Horizontal (or vertical) dividing line in the border colour.
class BevelLine : public QWidget {
    Q_OBJECT
public:
    explicit BevelLine(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation orientation_;
};

// Page control with flat button tabs; the tabs can be hidden (then only the current page
// shows and the pages cannot be switched by keyboard).
class PageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit PageControl(QWidget* parent = nullptr);
    void setTabsVisible(bool visible);
    bool tabsVisible() const { return tabsVisible_; }
    int addPage(QWidget* page, const QString& caption) { return addTab(page, caption); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool tabsVisible_ = true;
};

// Flat tool bar with hinted image buttons and separators.
class ToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit ToolBar(QWidget* parent = nullptr);
    QAction* addButton(QAction* action);  // shows the action's icon; its tool tip is the hint
    void addSeparatorItem() { addSeparator(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Images drawn by the program for tool bar buttons and similar.
enum class ToolImage { Close, Print, Open, Info };
QIcon DrawToolImage(ToolImage image, int size = 24);

// Report-style list view: columns, a caption and sub-items per row, single-row selection.
class ListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit ListView(QWidget* parent = nullptr);
    int addColumn(const QString& caption, int width);  // returns its index
    void setColumnHeadersVisible(bool visible);
    void setBorderVisible(bool visible);
    void setBackgroundColor(const QColor& color);
    // Appends a row: caption in column 0, sub-items in the next columns. Returns its index.
    int addItem(const QString& caption, const QStringList& subItems = {},
                const QVariant& itemData = {});
    void clearItems();
    int itemCount() const { return topLevelItemCount(); }
    QString caption(int row) const;
    QString subItem(int row, int index) const;  // index 0 is the first sub-item (column 1)
    QVariant itemData(int row) const;
    int selectedRow() const;       // -1 when none
    void setSelectedRow(int row);  // -1 clears the selection

signals:
    // For the row that loses the selection (selected false) and for the row that gains it.
    void itemSelected(int row, bool selected);
    void rowDoubleClicked(int row);  // row under the mouse, -1 for the empty part

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void selectionChangedRows(const QItemSelection& selected, const QItemSelection& deselected);
};

// Multi-line text box (log panel, hex view, record log): flat, optional border.
class Memo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit Memo(QWidget* parent = nullptr);
    void setBorderVisible(bool visible);
    void setBackgroundColor(const QColor& color);
    void appendLine(const QString& line) { appendPlainText(line); }
    QStringList lines() const;
};

// The program's own "copy files" animation: a sheet flying from one folder to another.
class CopyAnimation : public QWidget {
    Q_OBJECT
public:
    explicit CopyAnimation(QWidget* parent = nullptr);
    void setActive(bool active);  // starts or stops (and rewinds) the animation
    bool isActive() const;
    void setStopFrame(int frame);  // last frame before it starts over (31 or 34 in the windows)
    int frame() const { return frame_; }
    void setFrame(int frame);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* timer_;
    int frame_ = 0;
    int stopFrame_ = 31;
};

// Wait panel: a panel with a bold centred label above the copy animation, with a drop shadow
// in the button shadow colour offset 6 px right and 8 px down. Its size includes the shadow.
class WaitPanel : public QWidget {
    Q_OBJECT
public:
    explicit WaitPanel(QWidget* parent = nullptr);
    QLabel* label() const { return label_; }            // "Waitlabel"
    CopyAnimation* animation() const { return anim_; }  // "Animate1"
    QString text() const;
    // Places the panel (panelSize without the shadow) in the middle of its parent.
    void centerInParent(QSize panelSize = QSize(300, 120));
    // Shows or hides the panel with the text, brings it to the front, lets pending window
    // messages run, starts or stops the animation and lets messages run again. Hiding also
    // takes away the progress bar, its line and the Cancel button.
    void showWait(const QString& text, bool visible);
    // A progress bar (0..100) with a line under it ("Page 120 of 256 - about 20 s left");
    // percent < 0 takes the bar away.
    void setProgress(int percent, const QString& detail);
    // The "Cancel" button, Escape too; it emits cancelRequested once per click.
    void setCancellable(bool on);
    QProgressBar* progressBar() const { return bar_; }
    QLabel* detailLabel() const { return detail_; }
    Button* cancelButton() const { return cancel_; }
    static constexpr int kShadowDx = 6;
    static constexpr int kShadowDy = 8;
    // The panel's size with the progress rows and the button below the animation.
    static QSize progressPanelSize() { return QSize(320, 190); }

signals:
    void cancelRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* label_;
    CopyAnimation* anim_;
    QProgressBar* bar_;
    QLabel* detail_;
    Button* cancel_;
    QShortcut* escape_;
};

// Helper for windows: panel->showWait(text, visible).
void ShowWait(WaitPanel* panel, const QString& text, bool visible);

}  // namespace vek

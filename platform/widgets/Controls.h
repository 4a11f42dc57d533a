#pragma once

#include <QListWidget>
#include <QSlider>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>

class QLabel;
class QPushButton;
class QToolButton;

// Gives a control its program name: object name for code and tests, accessible description
// as the stable id that assistive technology sees. A control without a caption of its own
// also gets the name as its accessible name.
void nameControl(QWidget *control, const QString &name, bool hasCaption = false);
// A caption label: its text stays its accessible name, and it points at the control it captions.
void captionFor(QLabel *label, const QString &name, QWidget *buddy);

// A named button with a caption, and a picture button whose tool tip and accessible name say
// what it does.
QPushButton *captionedButton(QWidget *parent, const QString &name, const QString &caption);
QToolButton *pictureButton(QWidget *parent, const QString &name, QStyle::StandardPixmap picture,
                           const QString &what);

// A control's own colour: its background, as the window's panels and sliders show it.
void setControlColor(QWidget *control, const QColor &color);
QColor controlColor(const QWidget *control);

// A slider that refuses a range whose maximum is not greater than its minimum, keeping the
// old range; otherwise it behaves as QSlider (position clamped, valueChanged on every move).
class RangeSlider : public QSlider
{
    Q_OBJECT
public:
    using QSlider::QSlider;
    // False when refused.
    bool setRangeChecked(int minimum, int maximum);
    bool setMaximumChecked(int maximum) { return setRangeChecked(minimum(), maximum); }
};

// A list box whose lines are simple HTML; assistive technology reads them as plain text.
class HtmlListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit HtmlListBox(QWidget *parent = nullptr);
    void addLine(const QString &html);
    void setLines(const QStringList &lines);
    QStringList lines() const;
};

class HtmlItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// A grid of text cells addressed as (column, row). It has no header sections: a heading is
// row 0 like any other row. The user selects cells but does not type into them.
class StringGrid : public QTableWidget
{
    Q_OBJECT
public:
    StringGrid(int columns, QWidget *parent = nullptr);
    QString cell(int column, int row) const;
    void setCell(int column, int row, const QString &text);
};

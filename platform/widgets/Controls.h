#pragma once

#include <QListWidget>
#include <QSlider>
#include <QStyledItemDelegate>

class QLabel;

// Gives a control its program name: object name for code and tests, accessible description
// as the stable id that assistive technology sees. A control without a caption of its own
// also gets the name as its accessible name.
void nameControl(QWidget *control, const QString &name, bool hasCaption = false);
// A caption label: its text stays its accessible name, and it points at the control it captions.
void captionFor(QLabel *label, const QString &name, QWidget *buddy);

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

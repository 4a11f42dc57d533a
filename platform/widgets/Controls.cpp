/*
 * Helpers that give widgets their program names, accessible names and background colours, plus a
 * few small widgets: a slider that rejects empty ranges, a list box whose items hold raw HTML
 * drawn by HtmlItemDelegate, and a read-only, single-selection text grid addressed column first.
 * Because the HTML stays in the item text, HtmlListBox::lines() returns markup, not plain text.
 */
#include "platform/widgets/Controls.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QToolButton>

void nameControl(QWidget *control, const QString &name, bool hasCaption)
{
    control->setObjectName(name);
    control->setAccessibleDescription(name);
    // With a caption, the control's own text serves as its accessible name, so the program name
    // only sets the description.
    if (!hasCaption)
        control->setAccessibleName(name);
}

void captionFor(QLabel *label, const QString &name, QWidget *buddy)
{
    label->setObjectName(name);
    label->setAccessibleDescription(name);
    if (buddy)
        label->setBuddy(buddy);
}

QPushButton *captionedButton(QWidget *parent, const QString &name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    nameControl(button, name, true);
    return button;
}

QToolButton *pictureButton(QWidget *parent, const QString &name, QStyle::StandardPixmap picture,
                           const QString &what)
{
    auto *button = new QToolButton(parent);
    nameControl(button, name, true);
    button->setIcon(parent->style()->standardIcon(picture));
    button->setToolTip(what);
    // The button is passed as captioned above so that nameControl leaves the name alone; an
    // icon-only button has no text, so its accessible name comes from what.
    button->setAccessibleName(what);
    return button;
}

void setControlColor(QWidget *control, const QColor &color)
{
    QPalette palette = control->palette();
    palette.setColor(control->backgroundRole(), color);
    control->setPalette(palette);
    // A plain QWidget does not paint its palette background by itself, so without auto-fill the
    // colour would not show.
    control->setAutoFillBackground(true);
}

QColor controlColor(const QWidget *control)
{
    return control->palette().color(control->backgroundRole());
}

bool RangeSlider::setRangeChecked(int minimum, int maximum)
{
    // Equal bounds are refused too: (5, 5) returns false and leaves the old range in place.
    if (maximum <= minimum)
        return false;
    setRange(minimum, maximum);
    return true;
}

HtmlListBox::HtmlListBox(QWidget *parent) : QListWidget(parent)
{
    setItemDelegate(new HtmlItemDelegate(this));
    setUniformItemSizes(true);
}

void HtmlListBox::addLine(const QString &html)
{
    auto *item = new QListWidgetItem(html, this);
    // Assistive technology gets the text with the markup stripped, e.g. "<b>Ten</b> items" reads
    // as "Ten items".
    item->setData(Qt::AccessibleTextRole, QTextDocumentFragment::fromHtml(html).toPlainText());
}

void HtmlListBox::setLines(const QStringList &lines)
{
    setUpdatesEnabled(false);
    clear();
    for (const QString &line : lines)
        addLine(line);
    setUpdatesEnabled(true);
}

QStringList HtmlListBox::lines() const
{
    QStringList out;
    out.reserve(count());
    for (int i = 0; i < count(); ++i)
        out.append(item(i)->text());
    return out;
}

namespace {
// Shared by paint and sizeHint so that the measured size matches the layout that is drawn.
void prepare(QTextDocument &doc, const QStyleOptionViewItem &option, const QString &html)
{
    doc.setDefaultFont(option.font);
    doc.setDocumentMargin(1);
    doc.setHtml(html);
}
} // namespace

void HtmlItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString html = opt.text;
    // Cleared so the style draws the background, selection and focus frame without printing the
    // raw markup.
    opt.text.clear();
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    QTextDocument doc;
    prepare(doc, opt, html);
    QAbstractTextDocumentLayout::PaintContext ctx;
    if (opt.state & QStyle::State_Selected)
        ctx.palette.setColor(QPalette::Text, opt.palette.color(QPalette::Active, QPalette::HighlightedText));
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    painter->save();
    // The layout draws from (0, 0), so the painter is moved to the text rectangle and clipped to
    // it in local coordinates.
    painter->translate(textRect.topLeft());
    painter->setClipRect(textRect.translated(-textRect.topLeft()));
    doc.documentLayout()->draw(painter, ctx);
    painter->restore();
}

QSize HtmlItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QTextDocument doc;
    prepare(doc, opt, opt.text);
    return QSize(int(doc.idealWidth()), int(doc.size().height()));
}

StringGrid::StringGrid(int columns, QWidget *parent) : QTableWidget(parent)
{
    setColumnCount(columns);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

// QTableWidget takes (row, column), while the grid takes (column, row). A cell that was never set
// returns an empty string.
QString StringGrid::cell(int column, int row) const
{
    const QTableWidgetItem *it = item(row, column);
    return it ? it->text() : QString();
}

void StringGrid::setCell(int column, int row, const QString &text)
{
    // Reuses the existing item so it keeps its other data; a new item is made only for an empty
    // cell.
    if (QTableWidgetItem *it = item(row, column))
        it->setText(text);
    else
        setItem(row, column, new QTableWidgetItem(text));
}

/*
 * Builds the results window: an HTML list on the left, and on the right a column holding a
 * vertical slider above a red dot. A second bar, MinimalPanel with a blinking busy lamp, is also
 * created but starts hidden. Every control is passed to nameControl with its field name right
 * after it is created.
 */
#include "search/ArrayListUnit.h"

#include "platform/widgets/Controls.h"
#include "platform/widgets/ShapeIndicator.h"

#include <QFrame>
#include <QHBoxLayout>

TArrayListForm::TArrayListForm(Forms &forms)
    : Form(forms, "TArrayListForm", QStringLiteral("Google's results"), Qt::Tool)
{
    resize(361, 610);
    auto *layout = new QHBoxLayout(this);
    ArrayListBox = new HtmlListBox(this);
    nameControl(ArrayListBox, QStringLiteral("ArrayListBox"));
    ArrayListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Trackbar1 = new RangeSlider(Qt::Vertical, this);
    nameControl(Trackbar1, QStringLiteral("Trackbar1"));
    // The range runs from 0 to 1000, moves one position per step and starts at position 1.
    Trackbar1->setRange(0, 1000);
    Trackbar1->setSingleStep(1);
    Trackbar1->setValue(1);
    Trackbar1->setInvertedAppearance(true); // minimum at the top, so slot 0 sits at the bottom end
    RedDot = new ShapeIndicator(this);
    nameControl(RedDot, QStringLiteral("RedDot"));
    RedDot->setToolTip(QStringLiteral("Red while the main browser loads a page"));
    auto *sliderColumn = new QVBoxLayout;
    sliderColumn->addWidget(Trackbar1, 1, Qt::AlignHCenter);
    sliderColumn->addWidget(RedDot, 0, Qt::AlignHCenter);
    layout->addWidget(ArrayListBox, 1);
    layout->addLayout(sliderColumn);

    MinimalPanel = new QFrame(this);
    nameControl(MinimalPanel, QStringLiteral("MinimalPanel"));
    auto *bar = new QHBoxLayout(MinimalPanel);
    UpperBusyIndicator = new LedIndicator(MinimalPanel);
    nameControl(UpperBusyIndicator, QStringLiteral("UpperBusyIndicator"));
    // The lamp would switch status every 100 ms, but only once it is made active.
    UpperBusyIndicator->setInterval(100);
    bar->addWidget(UpperBusyIndicator);
    // Hidden from the start, so the window first shows only the list, the slider and the dot.
    MinimalPanel->hide();
}

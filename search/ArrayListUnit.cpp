#include "search/ArrayListUnit.h"

#include "platform/widgets/Controls.h"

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
    Trackbar1->setRange(0, 1000);
    Trackbar1->setSingleStep(1);
    Trackbar1->setValue(1);
    Trackbar1->setInvertedAppearance(true); // minimum at the top, so slot 0 sits at the bottom end
    layout->addWidget(ArrayListBox, 1);
    layout->addWidget(Trackbar1);
}

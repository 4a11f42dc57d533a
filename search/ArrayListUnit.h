#pragma once

#include "app/FormBase.h"

class HtmlListBox;
class RangeSlider;

// The results window: every stored result, one line a slot.
class TArrayListForm : public Form
{
    Q_OBJECT
public:
    explicit TArrayListForm(Forms &forms);

    HtmlListBox *ArrayListBox = nullptr;
    // Position p stands for slot (maximum - p).
    RangeSlider *Trackbar1 = nullptr;
};

#pragma once

#include "app/FormBase.h"

class HtmlListBox;
class LedIndicator;
class QFrame;
class RangeSlider;
class ShapeIndicator;

// The results window: every stored result, one line a slot.
class TArrayListForm : public Form
{
    Q_OBJECT
public:
    explicit TArrayListForm(Forms &forms);

    HtmlListBox *ArrayListBox = nullptr;
    // Position p stands for slot (maximum - p).
    RangeSlider *Trackbar1 = nullptr;
    // Busy indicators that the main browser's navigation paints.
    ShapeIndicator *RedDot = nullptr;
    QFrame *MinimalPanel = nullptr; // the collapsed layout's bar, hidden while expanded
    LedIndicator *UpperBusyIndicator = nullptr;
};

#pragma once

#include "app/FormBase.h"

class QListWidget;

// The current page's text, and the common words its culling leaves out.
class TDocumentForm : public Form
{
    Q_OBJECT
public:
    explicit TDocumentForm(Forms &forms);

    // Sorted, upper-case, trimmed: see TextFiles::commonWords.
    QListWidget *CommonWords = nullptr;
};

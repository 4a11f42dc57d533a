#pragma once

#include "app/FormBase.h"

// A small browser for looking at a page without leaving the main one.
class TPreviewForm : public Form
{
    Q_OBJECT
public:
    explicit TPreviewForm(Forms &forms) : Form(forms, "TPreviewForm", QStringLiteral("Preview"), Qt::Tool) {}
};

#pragma once

#include "app/FormBase.h"

// Lists the pictures of the current page.
class TImagesForm : public ModalForm
{
    Q_OBJECT
public:
    explicit TImagesForm(Forms &forms) : ModalForm(forms, "TImagesForm", QStringLiteral("Images"), Qt::Dialog)
    {
    }
};

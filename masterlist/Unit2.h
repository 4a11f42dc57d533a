#pragma once

#include "app/FormBase.h"

// Asks for the title and the kind of page the master list becomes.
class TGetPageDataForm : public ModalForm
{
    Q_OBJECT
public:
    explicit TGetPageDataForm(Forms &forms) : ModalForm(forms, "TGetPageDataForm", QStringLiteral("Page Type:"), Qt::Dialog) {}
};

/*
 * A modal dialog form titled "URL History" whose only member is its constructor.
 */
#pragma once

#include "app/FormBase.h"

// The browser's URL history.
class TForm4 : public ModalForm
{
    Q_OBJECT
public:
    explicit TForm4(Forms &forms) : ModalForm(forms, "TForm4", QStringLiteral("URL History"), Qt::Dialog) {}
};

#pragma once

#include "app/FormBase.h"

// Sends the current page by e-mail.
class TMailerForm : public ModalForm
{
    Q_OBJECT
public:
    explicit TMailerForm(Forms &forms) : ModalForm(forms, "TMailerForm", QStringLiteral("Send Page with Email"), Qt::Dialog) {}
};

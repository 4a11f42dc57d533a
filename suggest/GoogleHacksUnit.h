#pragma once

#include "app/FormBase.h"

// Query suggestions and related terms for the search box.
class TForm3 : public Form
{
    Q_OBJECT
public:
    explicit TForm3(Forms &forms) : Form(forms, "TForm3", QStringLiteral("Google Suggestions for Searching"), Qt::Tool) {}
};

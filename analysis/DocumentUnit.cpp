/*
 * Builds the document window, a caption over one list named CommonWords. The main window clears
 * and refills that list from the common-words file each time it becomes active.
 */
#include "analysis/DocumentUnit.h"

#include "platform/widgets/Controls.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

TDocumentForm::TDocumentForm(Forms &forms)
    : Form(forms, "TDocumentForm", QStringLiteral("Current Document"), Qt::Tool)
{
    auto *layout = new QVBoxLayout(this);
    auto *caption = new QLabel(QStringLiteral("Common words:"), this);
    CommonWords = new QListWidget(this);
    nameControl(CommonWords, QStringLiteral("CommonWords"));
    captionFor(caption, QStringLiteral("CommonWordsLabel"), CommonWords);
    layout->addWidget(caption);
    layout->addWidget(CommonWords);
}

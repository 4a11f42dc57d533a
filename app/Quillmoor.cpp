#include "app/Quillmoor.h"

#include "analysis/DocumentUnit.h"
#include "analysis/ImagesUnit.h"
#include "app/Unit1.h"
#include "browse/PreviewUnit.h"
#include "history/Unit4.h"
#include "mail/MailUnit.h"
#include "masterlist/Unit2.h"
#include "search/ArrayListUnit.h"
#include "suggest/GoogleHacksUnit.h"

#include <QCoreApplication>

Quillmoor::Quillmoor(Dialogs &dialogs)
{
    m_forms.dialogs = &dialogs;
    m_forms.endProgram = [] { QCoreApplication::exit(0); };
    // The main window finishes its creation (paths, data files) before any other window exists.
    auto create = [this](int i, auto *window) {
        m_windows[i].reset(window);
        m_forms.windows[i] = window;
        return window;
    };
    m_forms.Form1 = create(0, new TForm1(m_forms));
    m_forms.mainWindow = m_forms.Form1;
    m_forms.GetPageDataForm = create(1, new TGetPageDataForm(m_forms));
    m_forms.MailerForm = create(2, new TMailerForm(m_forms));
    m_forms.ImagesForm = create(3, new TImagesForm(m_forms));
    m_forms.ArrayListForm = create(4, new TArrayListForm(m_forms));
    m_forms.PreviewForm = create(5, new TPreviewForm(m_forms));
    m_forms.DocumentForm = create(6, new TDocumentForm(m_forms));
    m_forms.Form3 = create(7, new TForm3(m_forms));
    m_forms.Form4 = create(8, new TForm4(m_forms));
}

Quillmoor::~Quillmoor()
{
    // Later windows go first: they may refer to the main window's state.
    for (int i = 8; i >= 0; --i)
        m_windows[i].reset();
}

void Quillmoor::start()
{
    m_forms.Form1->show();
    // Without a window manager (a bare X server) nothing else would make it the active window.
    m_forms.Form1->activateWindow();
}

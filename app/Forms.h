#pragma once

class TForm1;
class TGetPageDataForm;
class TMailerForm;
class TImagesForm;
class TArrayListForm;
class TPreviewForm;
class TDocumentForm;
class TForm3;
class TForm4;
class Dialogs;
class QWidget;

#include <array>
#include <functional>

// The nine windows of the program, filled in creation order; each window reaches the others
// and the shared state (owned by the main window) through here.
struct Forms
{
    Dialogs *dialogs = nullptr;
    QWidget *mainWindow = nullptr;      // Form1 as a widget, for parenting
    std::array<QWidget *, 9> windows{}; // all nine as widgets, in creation order
    TForm1 *Form1 = nullptr;
    TGetPageDataForm *GetPageDataForm = nullptr;
    TMailerForm *MailerForm = nullptr;
    TImagesForm *ImagesForm = nullptr;
    TArrayListForm *ArrayListForm = nullptr;
    TPreviewForm *PreviewForm = nullptr;
    TDocumentForm *DocumentForm = nullptr;
    TForm3 *Form3 = nullptr;
    TForm4 *Form4 = nullptr;
    // Ends the event loop; the program sets it to QCoreApplication::exit, a test may watch it.
    std::function<void()> endProgram;
};

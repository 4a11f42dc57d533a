#include "browse/PageLoading.h"

#include "app/Unit1.h"
#include "platform/BlockingCall.h"
#include "platform/Dialogs.h"
#include "platform/MhtWriter.h"
#include "platform/WebBrowser.h"
#include "platform/widgets/Controls.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>

#include <exception>

namespace {

const QString DocumentNotLoadedMessage = QStringLiteral("Document not loaded");

} // namespace

bool ShowHtml(WebBrowser *browser, const QStringList *lines)
{
    if (!browser || !lines)
        return false;
    // A browser that never showed a page has no document until a load is done: it is sent to
    // about:blank so that a later call finds one. One with a document goes straight to the new
    // text; a blank page loaded first would only race the text's own load.
    if (!browser->Document()) {
        browser->Navigate(QStringLiteral("about:blank"));
        return false;
    }
    QString html;
    for (const QString &line : *lines)
        html += line + QStringLiteral("\r\n");
    QCoreApplication::processEvents();
    try {
        browser->LoadHtml(html);
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

void WB_SaveAs_MHT(Dialogs &dialogs, QWidget *parent, WebBrowser *browser, const QString &path)
{
    if (!browser || !browser->Document()) {
        dialogs.showMessage(parent, DocumentNotLoadedMessage);
        return;
    }
    const QString url = browser->LocationURL();
    const QString title = browser->LocationName();
    callOffUiThread([&url, &title, &path] { MhtWriter::write(path, MhtWriter::fetchPage(url, title)); });
}

// ---------------------------------------------------------------------------------------------
// Main-window commands

void TForm1::buildPageLoading()
{
    OpenPageMenuItem = FileMenu->addAction(QStringLiteral("Open Page from Disk"));
    OpenPageMenuItem->setObjectName(QStringLiteral("OpenPageMenuItem"));
    connect(OpenPageMenuItem, &QAction::triggered, this, [this] { handle(&TForm1::OpenPageMenuItemClick); });
    SavePageMHTMenuItem = HtmlMenu->addAction(QStringLiteral("Save Current Page as MHT File"));
    SavePageMHTMenuItem->setObjectName(QStringLiteral("SavePageMHTMenuItem"));
    connect(SavePageMHTMenuItem, &QAction::triggered, this,
            [this] { handle(&TForm1::SavePageMHTMenuItemClick); });

    // The buttons these commands were first made for stay hidden; the menu is the way in.
    BrowserOpenButton = new QPushButton(QStringLiteral("Open File"), BrowserPanel);
    nameControl(BrowserOpenButton, QStringLiteral("BrowserOpenButton"), true);
    BrowserOpenButton->hide();
    connect(BrowserOpenButton, &QPushButton::clicked, this,
            [this] { handle(&TForm1::BrowserOpenButtonClick); });
    SaveMHTButton = new QPushButton(QStringLiteral("Save MHT format"), centralWidget());
    nameControl(SaveMHTButton, QStringLiteral("SaveMHTButton"), true);
    SaveMHTButton->hide();
    connect(SaveMHTButton, &QPushButton::clicked, this, [this] { handle(&TForm1::SaveMHTButtonClick); });
}

void TForm1::OpenPageMenuItemClick()
{
    BrowserOpenButtonClick();
}

void TForm1::SavePageMHTMenuItemClick()
{
    SaveMHTButtonClick();
}

void TForm1::BrowserOpenButtonClick()
{
    const QString path = m_forms.dialogs->openFileName(this, QStringLiteral("Open"), QString(), QString());
    if (path.isEmpty())
        return;
    Webbrowser1->Navigate(QStringLiteral("file://") + path);
}

void TForm1::SaveMHTButtonClick()
{
    const QString lastName = QFileInfo(SaveDialog1FileName).fileName();
    QString path = m_forms.dialogs->saveFileName(this, QStringLiteral("Save As"),
                                                 SaveDialog1InitialDir + lastName, QString());
    if (path.isEmpty())
        return;
    // Any dot counts, even one in a folder name: such a path is saved as it was typed.
    if (!path.contains(QLatin1Char('.')))
        path += QStringLiteral(".mht");
    SaveDialog1FileName = path;
    WB_SaveAs_MHT(*m_forms.dialogs, this, Webbrowser1, path);
    SaveDialog1InitialDir = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

#include "browse/PreviewUnit.h"

#include "app/Unit1.h"
#include "platform/Dialogs.h"
#include "platform/WebBrowser.h"
#include "platform/widgets/Controls.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

TPreviewForm::TPreviewForm(Forms &forms) : Form(forms, "TPreviewForm", QStringLiteral("Preview"), Qt::Tool)
{
    resize(640, 480);
    // The browser takes the height the button panel leaves; the frame allowance the original's
    // sizes carried is outside Qt's client area, so the layout keeps the rule on every resize.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    PreviewBrowser = new WebBrowser(WebBrowser::programProfile(DataPaths::programDir()), this);
    nameControl(PreviewBrowser, QStringLiteral("PreviewBrowser"));
    layout->addWidget(PreviewBrowser, 1);

    ButtonPanel = new QFrame(this);
    nameControl(ButtonPanel, QStringLiteral("ButtonPanel"));
    auto *buttons = new QHBoxLayout(ButtonPanel);
    LeftButton = pictureButton(ButtonPanel, QStringLiteral("LeftButton"), QStyle::SP_ArrowBack,
                               QStringLiteral("Back"));
    RightButton = pictureButton(ButtonPanel, QStringLiteral("RightButton"), QStyle::SP_ArrowForward,
                                QStringLiteral("Forward"));
    PreviewAddToMasterButton = captionedButton(ButtonPanel, QStringLiteral("PreviewAddToMasterButton"),
                                               QStringLiteral("Add to master list"));
    StopButton = captionedButton(ButtonPanel, QStringLiteral("StopButton"), QStringLiteral("Stop"));
    RefreshButton = captionedButton(ButtonPanel, QStringLiteral("RefreshButton"), QStringLiteral("Refresh"));
    CloseButton = captionedButton(ButtonPanel, QStringLiteral("CloseButton"), QStringLiteral("Close"));
    buttons->addWidget(LeftButton);
    buttons->addWidget(RightButton);
    buttons->addWidget(PreviewAddToMasterButton);
    buttons->addWidget(StopButton);
    buttons->addWidget(RefreshButton);
    buttons->addStretch(1);
    buttons->addWidget(CloseButton);
    layout->addWidget(ButtonPanel);

    const auto on = [this](auto *control, void (TPreviewForm::*handler)()) {
        connect(control, &QAbstractButton::clicked, this,
                [this, handler] { dialogs().guarded(this, [this, handler] { (this->*handler)(); }); });
    };
    on(LeftButton, &TPreviewForm::LeftButtonClick);
    on(RightButton, &TPreviewForm::RightButtonClick);
    on(PreviewAddToMasterButton, &TPreviewForm::PreviewAddToMasterButtonClick);
    on(StopButton, &TPreviewForm::StopButtonClick);
    on(RefreshButton, &TPreviewForm::RefreshButtonClick);
    on(CloseButton, &TPreviewForm::CloseButtonClick);
}

// Unlike the main window's arrows, the preview's say nothing when there is no step.
void TPreviewForm::LeftButtonClick()
{
    try {
        PreviewBrowser->GoBack();
    } catch (const BrowserError &) {
    }
}

void TPreviewForm::RightButtonClick()
{
    try {
        PreviewBrowser->GoForward();
    } catch (const BrowserError &) {
    }
}

// Takes what the browser reports at this moment, also in the middle of a load.
void TPreviewForm::PreviewAddToMasterButtonClick()
{
    forms().Form1->AddMasterListRow(PreviewBrowser->LocationName(), PreviewBrowser->LocationURL());
}

void TPreviewForm::StopButtonClick()
{
    PreviewBrowser->Stop();
}

void TPreviewForm::RefreshButtonClick()
{
    PreviewBrowser->Refresh2();
}

// The close box hides the window the same way: it is never destroyed before the program ends.
void TPreviewForm::CloseButtonClick()
{
    hide();
}

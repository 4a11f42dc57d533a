#pragma once

#include "app/FormBase.h"

class QFrame;
class QPushButton;
class QToolButton;
class WebBrowser;

// A small browser for looking at a page without leaving the main one. It stays above the main
// window; closing it only hides it, keeping its page and history for the next showing.
class TPreviewForm : public Form
{
    Q_OBJECT
public:
    explicit TPreviewForm(Forms &forms);

    WebBrowser *PreviewBrowser = nullptr;
    QFrame *ButtonPanel = nullptr;
    QToolButton *LeftButton = nullptr;  // back
    QToolButton *RightButton = nullptr; // forward
    QPushButton *PreviewAddToMasterButton = nullptr;
    QPushButton *StopButton = nullptr;
    QPushButton *RefreshButton = nullptr;
    QPushButton *CloseButton = nullptr;

    void LeftButtonClick();
    void RightButtonClick();
    void PreviewAddToMasterButtonClick();
    void StopButtonClick();
    void RefreshButtonClick();
    void CloseButtonClick();
};

#pragma once

#include "app/Forms.h"
#include "app/ProgramState.h"

#include <QMainWindow>

class HtmlListBox;
class QComboBox;
class QHBoxLayout;
class QFrame;
class QLabel;
class QMenu;
class QAction;
class QProgressBar;
class QPushButton;
class QShortcut;
class QSpinBox;
class QTimer;
class QToolButton;
class RangeSlider;
class ShapeIndicator;
class StringGrid;
class WebBrowser;
class Dialogs;

// The main window. It owns the state every window shares.
class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    explicit TForm1(Forms &forms);
    ~TForm1() override;

    ProgramState &state() { return m_state; }

    // Search panel
    QFrame *SearchPanel = nullptr;
    QLabel *SearchLabel = nullptr;
    QComboBox *SearchEdit1 = nullptr;
    QPushButton *DoSearchButton2 = nullptr;
    QPushButton *DoSearchFromButton = nullptr;
    QSpinBox *StartIndexSpinEdit = nullptr;
    RangeSlider *IndexSlider = nullptr;
    QMenu *ControlsPopup = nullptr;
    QAction *ClearSearchListMenuItem = nullptr;
    // Top strip
    QSpinBox *NumResultsEdit2 = nullptr;
    QLabel *ArrayIndexLabel = nullptr;
    QLabel *ArrayIndexValueLabel = nullptr;
    QLabel *GoogleIndexLabel = nullptr;
    QLabel *GoogleIndexValueLabel = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    // Browser panel
    QFrame *BrowserPanel = nullptr;
    WebBrowser *Webbrowser1 = nullptr;
    WebBrowser *WebBrowser2 = nullptr; // hidden, zero size
    QPushButton *CloseProgButton = nullptr;
    // Hidden controls that hold state for other commands
    HtmlListBox *ArrayListBox = nullptr;
    QPushButton *DoSearchButton = nullptr;
    QPushButton *ClearAllButton = nullptr;
    QShortcut *LinksHotKey = nullptr;
    QString SaveDialog1InitialDir;
    // Main menu: each feature adds its items; a menu shows in the bar once it has any.
    QMenu *FileMenu = nullptr;
    QMenu *HtmlMenu = nullptr;
    QMenu *WindowMenu = nullptr;
    QMenu *HelpMenu = nullptr;

    // Event handlers
    void FormCreate();
    void FormActivate();
    void FormDeactivate();
    void FormClose();
    void CloseProgButtonClick();
    void ClearAllButtonClick();
    void DoSearchButtonClick();
    void DoSearchFromButtonClick();
    void ClearSearchListMenuItemClick();
    void LinksButtonClick();

    // Operations other windows and runs use
    void UpdateArrayListBox();
    void UpdateArrayListForm();
    void addToSearchList(const QString &query);
    QStringList searchList() const;

    // Service key store (search/KeyControls.cpp)
    QPushButton *KeyButton = nullptr;  // "License Key"
    QAction *GetKeyMenuItem = nullptr; // Help: "Get Google Licence Key"
    void KeyButtonClick();
    void GetKeyMenuItemClick();
    void ObtainServiceKey(); // start-up step: read the stored key or ask for it
    void buildKeyControls();

    // Page loading and saving (browse/PageLoading.cpp)
    QAction *OpenPageMenuItem = nullptr;
    QAction *SavePageMHTMenuItem = nullptr;
    QPushButton *BrowserOpenButton = nullptr; // "Open File", hidden
    QPushButton *SaveMHTButton = nullptr;     // "Save MHT format", hidden
    QString SaveDialog1FileName;              // the last file name SaveDialog1 gave
    void OpenPageMenuItemClick();
    void BrowserOpenButtonClick();
    void SavePageMHTMenuItemClick();
    void SaveMHTButtonClick();
    void buildPageLoading();

    // Main browser navigation (browse/Navigation.cpp)
    QComboBox *urlbox = nullptr;     // beneath the search panel, which covers it
    QPushButton *GoButton = nullptr; // beneath the search panel too
    QPushButton *GoToPageButton = nullptr;
    QPushButton *PopupsButton = nullptr;
    QToolButton *LeftButton = nullptr;  // back
    QToolButton *RightButton = nullptr; // forward
    QPushButton *HomeButton = nullptr;
    QPushButton *StopButton = nullptr;
    QPushButton *RefreshButton = nullptr;
    QPushButton *NewWindowButton = nullptr; // "Open in IE": the page in the user's own browser
    QTimer *BlinkTimer = nullptr;
    ShapeIndicator *JvShape1 = nullptr; // the red dot of the search panel
    void GoButtonClick();
    void urlboxSelect();
    void GoToPageButtonClick();
    void LeftButtonClick();
    void RightButtonClick();
    void HomeButtonClick();
    void StopButtonClick();
    void RefreshButtonClick();
    void NewWindowButtonClick();
    void PopupsButtonClick();
    void BlinkTimerTimer();
    void StopRedBlinkTimer();
    void Webbrowser1BeforeNavigate2(const QString &url);
    void Webbrowser1DownloadBegin();
    void Webbrowser1ProgressChange(int progress, int progressMax);
    void Webbrowser1DownloadComplete();
    void Webbrowser1NavigateComplete2();
    void Webbrowser1CommandStateChange(int command);
    void Webbrowser1NewWindow2(WebBrowser **ppDisp, bool *Cancel);
    void buildNavigation();

    // Master list grid (masterlist/MasterListGrid.cpp)
    QFrame *MasterListPanel = nullptr; // over the browser panel, hidden at start
    StringGrid *MasterListGrid = nullptr;
    // Appends one page as the new last row: title in column 0, URL in column 1.
    void AddMasterListRow(const QString &title, const QString &url);
    void writeMasterListHeader(); // start-up step: row 0 holds the column headings
    void buildMasterList();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class RunKind { DoSearch, DoSearchFrom };
    void buildControls();
    void finishMenus();
    void runSearch(RunKind kind);
    void FormKeyPress(QWidget *focused);
    void handle(void (TForm1::*handler)());
    QStringList resultLines() const;

    Forms &m_forms;
    ProgramState m_state;
    // Rows that features add their buttons to.
    QHBoxLayout *m_stripButtons = nullptr;   // top strip, right of the index values
    QHBoxLayout *m_browserButtons = nullptr; // below the browser
    QHBoxLayout *m_resultArrows = nullptr;   // search panel: left arrow, red dot, right arrow
    QWidget *m_lastActiveForm = nullptr;
    bool m_runInProgress = false;
};

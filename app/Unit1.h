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
class RangeSlider;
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
    QWidget *m_lastActiveForm = nullptr;
    bool m_runInProgress = false;
};

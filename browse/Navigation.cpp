// The main browser as the user drives it (address box, "Go to Any Page", back, forward, home,
// stop, refresh, the user's own browser, new windows) and what the main window shows while
// the browser loads: the blinking dots, the results window's lamp and the progress bar.
#include "app/Unit1.h"
#include "platform/Dialogs.h"
#include "platform/ExternalBrowser.h"
#include "platform/WebBrowser.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/ShapeIndicator.h"
#include "search/ArrayListUnit.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {

// The dots blink between Red and White, the results window's lamp is Green when on and Red when
// off, and the index slider returns to Cream once a page has arrived.
const QColor Red(0xFF, 0x00, 0x00);
const QColor White(0xFF, 0xFF, 0xFF);
const QColor Green(0x00, 0x80, 0x00);
const QColor Cream(0xFF, 0xFB, 0xF0);

// Shown in place of the BrowserError that GoBack or GoForward throws when the history has no page
// in that direction.
const QString CantGoBackMessage = QStringLiteral("Can't go back");
const QString CantGoForwardMessage = QStringLiteral("Can't go forward");
// The caption names what a click will do: AllowCaption while new windows are blocked,
// DisableCaption while they are allowed.
const QString AllowCaption = QStringLiteral("Allow New Window");
const QString DisableCaption = QStringLiteral("Disable Popups");

// Keeps a widget at another's place and beneath it, wherever the layout moves that one.
class KeepBeneath : public QObject
{
public:
    // Parented to the cover, so it is deleted with it. The first follow() places the covered
    // widget at once, before any move or resize.
    KeepBeneath(QWidget *covered, QWidget *cover) : QObject(cover), m_covered(covered)
    {
        cover->installEventFilter(this);
        follow(cover);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Returns false so the cover still gets its own move and resize handling; the filter only
        // watches.
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            follow(static_cast<QWidget *>(watched));
        return false;
    }

private:
    void follow(QWidget *cover)
    {
        // Geometry is in parent coordinates, so the two line up only when they share a parent.
        m_covered->setGeometry(cover->geometry());
        m_covered->stackUnder(cover);
    }
    QWidget *m_covered;
};

} // namespace

// Needs SearchPanel (with a QGridLayout, as the static_cast assumes), m_stripButtons,
// m_browserButtons, BrowserPanel, Webbrowser1 and WebBrowser2 to exist already.
void TForm1::buildNavigation()
{
    // The address box and its "Go" stand at the search panel's place and beneath it. Nobody can
    // see them there, so they stay out of the Tab order too.
    auto *addressRow = new QWidget(centralWidget());
    addressRow->setObjectName(QStringLiteral("AddressRow"));
    auto *address = new QHBoxLayout(addressRow);
    urlbox = new QComboBox(addressRow);
    nameControl(urlbox, QStringLiteral("urlbox"));
    urlbox->setEditable(true);
    urlbox->setInsertPolicy(QComboBox::NoInsert);
    urlbox->setFocusPolicy(Qt::NoFocus);
    GoButton = captionedButton(addressRow, QStringLiteral("GoButton"), QStringLiteral("Go"));
    GoButton->setFocusPolicy(Qt::NoFocus);
    address->addWidget(urlbox, 1);
    address->addWidget(GoButton);
    // The address row is never added to a layout; this object alone keeps it at the search panel's
    // place.
    new KeepBeneath(addressRow, SearchPanel);
    connect(GoButton, &QPushButton::clicked, this, [this] { handle(&TForm1::GoButtonClick); });
    connect(urlbox, &QComboBox::activated, this, [this] { handle(&TForm1::urlboxSelect); });

    // The red dot sits in the middle of row 1, column 3 of the search panel's grid, and other
    // features add their arrows to m_resultArrows on either side of it.
    JvShape1 = new ShapeIndicator(SearchPanel);
    nameControl(JvShape1, QStringLiteral("JvShape1"));
    JvShape1->setToolTip(QStringLiteral("Red while the browser loads a page"));
    m_resultArrows = new QHBoxLayout;
    m_resultArrows->addWidget(JvShape1);
    static_cast<QGridLayout *>(SearchPanel->layout())->addLayout(m_resultArrows, 1, 3, Qt::AlignCenter);

    PopupsButton = captionedButton(centralWidget(), QStringLiteral("PopupsButton"), AllowCaption);
    PopupsButton->setToolTip(QStringLiteral("Click to allow opening a link in a new window"));
    GoToPageButton =
        captionedButton(centralWidget(), QStringLiteral("GoToPageButton"), QStringLiteral("Go to Any Page"));
    m_stripButtons->addWidget(PopupsButton);
    m_stripButtons->addWidget(GoToPageButton);
    connect(PopupsButton, &QPushButton::clicked, this, [this] { handle(&TForm1::PopupsButtonClick); });
    connect(GoToPageButton, &QPushButton::clicked, this, [this] { handle(&TForm1::GoToPageButtonClick); });

    LeftButton = pictureButton(BrowserPanel, QStringLiteral("LeftButton"), QStyle::SP_ArrowBack,
                               QStringLiteral("Back"));
    RightButton = pictureButton(BrowserPanel, QStringLiteral("RightButton"), QStyle::SP_ArrowForward,
                                QStringLiteral("Forward"));
    HomeButton = captionedButton(BrowserPanel, QStringLiteral("HomeButton"), QStringLiteral("Home"));
    StopButton = captionedButton(BrowserPanel, QStringLiteral("StopButton"), QStringLiteral("Stop"));
    RefreshButton = captionedButton(BrowserPanel, QStringLiteral("RefreshButton"), QStringLiteral("Refresh"));
    NewWindowButton =
        captionedButton(BrowserPanel, QStringLiteral("NewWindowButton"), QStringLiteral("Open in IE"));
    NewWindowButton->setToolTip(QStringLiteral("Open this page in your own web browser"));
    // Inserting from index 0 puts these six ahead of anything the row already holds, in this
    // order.
    int at = 0;
    for (QWidget *button : std::initializer_list<QWidget *>{LeftButton, RightButton, HomeButton, StopButton,
                                                            RefreshButton, NewWindowButton})
        m_browserButtons->insertWidget(at++, button);
    connect(LeftButton, &QToolButton::clicked, this, [this] { handle(&TForm1::LeftButtonClick); });
    connect(RightButton, &QToolButton::clicked, this, [this] { handle(&TForm1::RightButtonClick); });
    connect(HomeButton, &QPushButton::clicked, this, [this] { handle(&TForm1::HomeButtonClick); });
    connect(StopButton, &QPushButton::clicked, this, [this] { handle(&TForm1::StopButtonClick); });
    connect(RefreshButton, &QPushButton::clicked, this, [this] { handle(&TForm1::RefreshButtonClick); });
    connect(NewWindowButton, &QPushButton::clicked, this, [this] { handle(&TForm1::NewWindowButtonClick); });

    BlinkTimer = new QTimer(this);
    BlinkTimer->setObjectName(QStringLiteral("BlinkTimer"));
    // At 125 ms per flip, a full red-and-white cycle takes 250 ms, so four per second.
    BlinkTimer->setInterval(125);
    connect(BlinkTimer, &QTimer::timeout, this, [this] { handle(&TForm1::BlinkTimerTimer); });

    // These browser events call their handlers directly, not through handle() as the button
    // commands do.
    connect(Webbrowser1, &WebBrowser::BeforeNavigate2, this, &TForm1::Webbrowser1BeforeNavigate2);
    connect(Webbrowser1, &WebBrowser::DownloadBegin, this, &TForm1::Webbrowser1DownloadBegin);
    connect(Webbrowser1, &WebBrowser::ProgressChange, this, &TForm1::Webbrowser1ProgressChange);
    connect(Webbrowser1, &WebBrowser::DownloadComplete, this, &TForm1::Webbrowser1DownloadComplete);
    connect(Webbrowser1, &WebBrowser::NavigateComplete2, this, [this] { Webbrowser1NavigateComplete2(); });
    connect(Webbrowser1, &WebBrowser::CommandStateChange, this, &TForm1::Webbrowser1CommandStateChange);
    // Direct: the browser reads the target as soon as the signal returns.
    connect(Webbrowser1, &WebBrowser::NewWindow2, this, &TForm1::Webbrowser1NewWindow2, Qt::DirectConnection);
    // The hidden browser that takes blocked new windows opens none of its own either.
    connect(
        WebBrowser2, &WebBrowser::NewWindow2, this, [](WebBrowser **, bool *cancel) { *cancel = true; },
        Qt::DirectConnection);
}

// ---------------------------------------------------------------------------------------------
// Commands

void TForm1::GoButtonClick()
{
    // NoInsert keeps typed text out of the list; the box gains items only in
    // Webbrowser1BeforeNavigate2.
    Webbrowser1->Navigate(urlbox->currentText());
}

void TForm1::urlboxSelect()
{
    Webbrowser1->Navigate(urlbox->currentText());
}

void TForm1::GoToPageButtonClick()
{
    // A cancelled box gives no value and nothing happens; an accepted empty text is still passed
    // to Navigate.
    const std::optional<QString> address = m_forms.dialogs->inputBox(
        this, QStringLiteral("Browse to Page"), QStringLiteral("Enter Webpage Address"), QString(), false);
    if (address)
        Webbrowser1->Navigate(*address);
}

void TForm1::LeftButtonClick()
{
    // The catch covers only BrowserError; any other exception leaves this method.
    try {
        Webbrowser1->GoBack();
    } catch (const BrowserError &) {
        m_forms.dialogs->showMessage(this, CantGoBackMessage);
    }
}

void TForm1::RightButtonClick()
{
    try {
        Webbrowser1->GoForward();
    } catch (const BrowserError &) {
        m_forms.dialogs->showMessage(this, CantGoForwardMessage);
    }
}

void TForm1::HomeButtonClick()
{
    Webbrowser1->GoHome();
}

void TForm1::StopButtonClick()
{
    Webbrowser1->Stop();
}

void TForm1::RefreshButtonClick()
{
    Webbrowser1->Refresh2();
}

void TForm1::NewWindowButtonClick()
{
    // Hands the current address to the user's own browser; the main browser stays where it is.
    BrowseURL(Webbrowser1->LocationURL());
}

void TForm1::PopupsButtonClick()
{
    // A reference, so the toggle writes the shared state that Webbrowser1NewWindow2 reads.
    bool &blocked = m_state.NewWindowsBlocked;
    blocked = !blocked;
    PopupsButton->setText(blocked ? AllowCaption : DisableCaption);
    PopupsButton->setToolTip(blocked ? QStringLiteral("Click to allow new windows")
                                     : QStringLiteral("Click to disable popups"));
}

// ---------------------------------------------------------------------------------------------
// Busy indication: JvShape1 and the results window's RedDot blink in opposite phase while the
// main browser loads; the results window's lamp blinks by itself.

void TForm1::BlinkTimerTimer()
{
    // The phase is stored in ProgramState. JvShape1 is red while the phase is true and the results
    // window's RedDot is red while it is false.
    m_state.BlinkPhase = !m_state.BlinkPhase;
    const bool phase = m_state.BlinkPhase;
    JvShape1->setBrushColor(phase ? Red : White);
    // The results window may not exist yet; then only the main window's dot blinks.
    if (TArrayListForm *results = m_forms.ArrayListForm) {
        results->UpperBusyIndicator->setStatus(phase);
        results->RedDot->setBrushColor(phase ? White : Red);
    }
}

void TForm1::StopRedBlinkTimer()
{
    // Resets the phase to false, so the next tick turns JvShape1 red first. Both dots are left
    // white.
    BlinkTimer->stop();
    m_state.BlinkPhase = false;
    JvShape1->setBrushColor(White);
    if (TArrayListForm *results = m_forms.ArrayListForm)
        results->RedDot->setBrushColor(White);
}

// ---------------------------------------------------------------------------------------------
// Events of the main browser, frames included

void TForm1::Webbrowser1BeforeNavigate2(const QString &url)
{
    TArrayListForm *results = m_forms.ArrayListForm;
    // Turns the dots red at once instead of waiting 125 ms for the first tick.
    JvShape1->setBrushColor(Red);
    if (results)
        results->RedDot->setBrushColor(Red);
    // Pushes the old text as a history item before showing the new URL. addItem keeps duplicates,
    // and frame navigations pass through here too.
    urlbox->addItem(urlbox->currentText());
    urlbox->setEditText(url);
    // Restarts the timer if it is already running.
    BlinkTimer->start();
    if (results) {
        LedIndicator *lamp = results->UpperBusyIndicator;
        lamp->setColorOn(Green);
        lamp->setColorOff(Red);
        lamp->setActive(true);
    }
}

void TForm1::Webbrowser1DownloadBegin()
{
    ProgressBar1->show();
    // A quarter of the bar at the start, by integer division: with maximum 100, 100/8 is 12,
    // giving 24.
    ProgressBar1->setValue(ProgressBar1->maximum() / 8 * 2);
}

void TForm1::Webbrowser1ProgressChange(int progress, int progressMax)
{
    // A progress of zero or less resets the bar to 0 but leaves the maximum as it was.
    if (progress > 0) {
        ProgressBar1->setMaximum(progressMax);
        ProgressBar1->setValue(progress);
    } else {
        ProgressBar1->setValue(0);
    }
}

void TForm1::Webbrowser1DownloadComplete()
{
    ProgressBar1->hide();
}

void TForm1::Webbrowser1NavigateComplete2()
{
    // Fills the bar before hiding it, so it does not show a partial value when it next appears.
    ProgressBar1->setValue(ProgressBar1->maximum());
    ProgressBar1->hide();
    setControlColor(IndexSlider, Cream);
    JvShape1->setBrushColor(White);
    TArrayListForm *results = m_forms.ArrayListForm;
    // The results window is shown only when its list has entries.
    if (results && results->ArrayListBox->count() > 0)
        results->show();
    // Stops the blinking and whitens both dots again, whatever the phase was.
    StopRedBlinkTimer();
    if (results)
        results->UpperBusyIndicator->setActive(false);
}

void TForm1::Webbrowser1CommandStateChange(int command)
{
    // Only this general notice is handled; notices for single commands return at once.
    constexpr int UpdateCommands = -1; // the general notice that command states changed
    if (command != UpdateCommands)
        return;
    // A selection that spans text ("Text" in the original control) draws the keyboard there.
    const DocumentSnapshot *document = Webbrowser1->Document();
    // The document may be null before any page has loaded; then nothing happens.
    if (document && document->selectionType == u"Range")
        Webbrowser1->setFocus();
}

// Never cancels: allowed, the browser opens its own window for the page.
void TForm1::Webbrowser1NewWindow2(WebBrowser **ppDisp, bool *)
{
    // Redirects the new window to the hidden, zero-size WebBrowser2, which cancels any new windows
    // of its own. Cancel is left untouched, so the page still loads, out of sight.
    if (m_state.NewWindowsBlocked)
        *ppDisp = WebBrowser2;
}

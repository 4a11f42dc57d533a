/*
 * Drives the main window's embedded browser against a LocalSite that serves the fixed pages set up
 * in initTestCase, with a new quiet program for each test. goTo queues an address for the input
 * box and clicks "Go to Any Page"; complete runs any action. Both wait through waitForComplete
 * until the browser has finished the expected address. indicators() takes a snapshot of the busy
 * display: the main window's dot, the results window's red dot, the busy lamp and the blink timer.
 * Tests take this snapshot as a navigation starts, through BeforeNavigate2 connections, and again
 * after it completes.
 */
#include "platform/WebBrowser.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/ShapeIndicator.h"
#include "search/ArrayListUnit.h"
#include "support/LocalSite.h"
#include "support/ProgramFixture.h"
#include "support/TestEnvironment.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// Milliseconds allowed for waits that depend on the web engine: new windows, pages loaded into
// them, and selection changes.
constexpr int kLoadTimeout = 15000;
// Red and white are the dots' busy and rest colours, green and red the lamp's on and off colours,
// and cream the slider's colour once a navigation completes.
const QColor Red(0xFF, 0x00, 0x00);
const QColor White(0xFF, 0xFF, 0xFF);
const QColor Green(0x00, 0x80, 0x00);
const QColor Cream(0xFF, 0xFB, 0xF0);

QStringList items(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// The busy indicators at one moment.
struct Indicators
{
    QColor dot;    // JvShape1
    QColor redDot; // the results window's RedDot
    // lampActive tells whether the busy lamp runs, lampOn which status it shows, and timerOn
    // whether the main window's BlinkTimer runs.
    bool lampActive = false;
    bool lampOn = false;
    bool timerOn = false;
};

} // namespace

class TestNavigation : public QObject
{
    Q_OBJECT
    ProgramFixture f;
    LocalSite site;
    // The file the recording browser writes each address it receives into.
    QString browserRecord;

    TForm1 &w() { return f.form1(); }
    TArrayListForm &results() { return *f.forms().ArrayListForm; }
    QString url(const QString &path) const { return site.url(path); }
    Indicators indicators()
    {
        return {w().JvShape1->brushColor(), results().RedDot->brushColor(),
                results().UpperBusyIndicator->isActive(), results().UpperBusyIndicator->status(),
                w().BlinkTimer->isActive()};
    }
    // As the user does it: "Go to Any Page" with the address typed into the box.
    bool goTo(const QString &path)
    {
        // The input box answers from dialogs.inputs, so the address has to be queued before the
        // click.
        f.dialogs.inputs.push_back(url(path));
        return waitForComplete(
            *w().Webbrowser1, [&] { w().GoToPageButton->click(); }, url(path));
    }
    bool complete(const std::function<void()> &action, const QString &path)
    {
        return waitForComplete(*w().Webbrowser1, action, url(path));
    }

private slots:
    void initTestCase();
    void init()
    {
        ProgramFixture::wipe();
        QFile::remove(browserRecord);
        f.createQuiet();
    }
    void cleanup() { f.destroy(); }

    void addressBoxStandsBeneathTheSearchPanel();
    void addressListKeepsThePreviousAddress();
    void backAndForwardWithoutHistory();
    void backAndForwardStep();
    void homeAndRefresh();
    void goToAnyPage();
    void framesetRunsTheStepsPerFrame();
    void blinkPhasesFollowTheTicks_data();
    void blinkPhasesFollowTheTicks();
    void navigationBlinksUntilComplete();
    void errorPageEndsTheBlinking();
    void completedNavigationShowsTheResultsWindow();
    void newWindowsBlockedOrAllowed();
    void openInTheUsersBrowser();
    void selectedTextTakesTheFocus();
};

void TestNavigation::initTestCase()
{
    // The set of pages: plain pages, a frameset with two frames, a page that opens second.html
    // once loaded, a chain page that opens that one in turn, and a page with a paragraph whose
    // text can be selected.
    QVERIFY2(
        site.start({
            {"first.html", "<!DOCTYPE html><title>First</title><p>one</p>"},
            {"second.html", "<!DOCTYPE html><title>Second</title><p>two</p>"},
            {"third.html", "<!DOCTYPE html><title>Third</title><p>three</p>"},
            {"left.html", "<!DOCTYPE html><title>Left</title><p>left</p>"},
            {"inner.html", "<!DOCTYPE html><title>Inner</title><p>inner</p>"},
            {"frameset.html", "<html><head><title>Frames</title></head><frameset cols=\"50%,50%\">"
                              "<frame src=\"left.html\"><frame src=\"inner.html\"></frameset></html>"},
            {"popup.html",
             "<!DOCTYPE html><title>Opener</title><p>opener</p><script>"
             "window.addEventListener('load', () => { window.open('second.html'); });</script>"},
            {"chain.html", "<!DOCTYPE html><title>Chain</title><p>chain</p><script>"
                           "window.addEventListener('load', () => { window.open('popup.html'); });</script>"},
            {"text.html", "<!DOCTYPE html><title>Text</title><p id=\"words\">Some words to select</p>"},
        }),
        qPrintable(site.errorString()));

    browserRecord = ProgramFixture::installBrowserStandIn(TestEnvironment::root());
}

void TestNavigation::addressBoxStandsBeneathTheSearchPanel()
{
    QVERIFY(f.showActive());
    QComboBox *box = w().urlbox;
    // Before any navigation the address box holds no entries and no text.
    QCOMPARE(box->currentText(), QString());
    QCOMPARE(box->count(), 0);
    QCOMPARE(w().GoButton->text(), QString("Go"));

    // Present, at the panel's place, and stacked beneath it: what the mouse reaches there is the panel.
    QWidget *row = box->parentWidget();
    QCOMPARE(w().GoButton->parentWidget(), row);
    QVERIFY(box->isVisible() && w().GoButton->isVisible());
    QCOMPARE(row->parentWidget(), w().SearchPanel->parentWidget());
    QCOMPARE(row->geometry(), w().SearchPanel->geometry());
    QWidget *area = row->parentWidget();
    // At the centre of each control, childAt finds the search panel, so the mouse cannot reach the
    // control; the control takes no keyboard focus either.
    for (QWidget *control : {static_cast<QWidget *>(box), static_cast<QWidget *>(w().GoButton)}) {
        const QPoint centre = control->mapTo(area, control->rect().center());
        QWidget *hit = area->childAt(centre);
        QVERIFY(hit);
        QVERIFY2(hit == w().SearchPanel || w().SearchPanel->isAncestorOf(hit), qPrintable(hit->objectName()));
        QCOMPARE(control->focusPolicy(), Qt::NoFocus);
    }

    // The program itself still uses them: "Go" opens what the box holds.
    box->setEditText(url("first.html"));
    // Clicking Go from code still opens what the box holds.
    QVERIFY(complete([&] { w().GoButton->click(); }, "first.html"));
    QCOMPARE(w().Webbrowser1->LocationURL(), url("first.html"));
}

// The box gets the previous address when a navigation starts. First: [""]; second: ["", first];
// choosing index 1 starts a navigation that appends first once more.
void TestNavigation::addressListKeepsThePreviousAddress()
{
    QComboBox *box = w().urlbox;
    QVERIFY(goTo("first.html"));
    QCOMPARE(items(box), QStringList{""});
    QCOMPARE(box->currentText(), url("first.html"));

    QVERIFY(goTo("second.html"));
    QCOMPARE(items(box), QStringList({"", url("first.html")}));
    QCOMPARE(box->currentText(), url("second.html"));

    // An old address picked from the list opens, and is appended once more as it starts.
    QVERIFY(complete(
        [&] {
            box->setCurrentIndex(1);
            emit box->activated(1);
        },
        "first.html"));
    QCOMPARE(items(box), QStringList({"", url("first.html"), url("first.html")}));
    QCOMPARE(box->currentText(), url("first.html"));
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestNavigation::backAndForwardWithoutHistory()
{
    QTest::mouseClick(w().LeftButton, Qt::LeftButton);
    QTest::mouseClick(w().RightButton, Qt::LeftButton);
    // With no history each button only shows its message; nothing starts, so the box stays empty.
    QCOMPARE(f.dialogs.messages, QStringList({"Can't go back", "Can't go forward"}));
    QCOMPARE(w().urlbox->count(), 0);
}

void TestNavigation::backAndForwardStep()
{
    QVERIFY(goTo("first.html"));
    QVERIFY(goTo("second.html"));
    QVERIFY(complete([&] { QTest::mouseClick(w().LeftButton, Qt::LeftButton); }, "first.html"));
    QCOMPARE(w().Webbrowser1->LocationName(), QString("First"));
    QVERIFY(complete([&] { QTest::mouseClick(w().RightButton, Qt::LeftButton); }, "second.html"));
    QCOMPARE(w().Webbrowser1->LocationName(), QString("Second"));
    QTest::mouseClick(w().RightButton, Qt::LeftButton);
    QCOMPARE(f.dialogs.messages, QStringList{"Can't go forward"});
}

void TestNavigation::homeAndRefresh()
{
    WebBrowser &browser = *w().Webbrowser1;
    QVERIFY(goTo("first.html"));
    QSignalSpy started(&browser, &WebBrowser::BeforeNavigate2);
    QVERIFY(complete([&] { QTest::mouseClick(w().RefreshButton, Qt::LeftButton); }, "first.html"));
    // Refresh starts exactly one navigation.
    QCOMPARE(started.count(), 1);
    QTest::mouseClick(w().StopButton, Qt::LeftButton); // nothing is loading: nothing to say

    // Home opens whatever home address the browser has been given.
    browser.setHomeUrl(QUrl(url("third.html")));
    QVERIFY(complete([&] { QTest::mouseClick(w().HomeButton, Qt::LeftButton); }, "third.html"));
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestNavigation::goToAnyPage()
{
    WebBrowser &browser = *w().Webbrowser1;
    // Cancelled: nothing opens, so the first real navigation is the box's first entry.
    QTest::mouseClick(w().GoToPageButton, Qt::LeftButton);
    QVERIFY(goTo("first.html"));
    QCOMPARE(items(w().urlbox), QStringList{""});
    QCOMPARE(f.dialogs.inputCaptions, QStringList({"Browse to Page", "Browse to Page"}));
    QCOMPARE(f.dialogs.inputPrompts, QStringList({"Enter Webpage Address", "Enter Webpage Address"}));
    // Both times the box is shown with an empty starting value.
    QCOMPARE(f.dialogs.inputValues, QStringList({"", ""}));

    // Confirmed empty: the browser is asked for the empty address, which it shows as a blank page.
    f.dialogs.inputs.push_back(QString());
    QVERIFY(waitForComplete(
        browser, [&] { w().GoToPageButton->click(); }, "about:blank"));
    QCOMPARE(browser.LocationURL(), QString("about:blank"));
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestNavigation::framesetRunsTheStepsPerFrame()
{
    QVERIFY(f.showActive());
    WebBrowser &browser = *w().Webbrowser1;
    QSignalSpy completed(&browser, &WebBrowser::NavigateComplete2);
    QVERIFY(goTo("frameset.html"));
    // One start per document: the frameset, then its two frames.
    QCOMPARE(items(w().urlbox), QStringList({"", url("frameset.html"), url("left.html")}));
    QCOMPARE(w().urlbox->currentText(), url("inner.html"));
    // One completion each for the frameset and its two frames.
    QCOMPARE(completed.count(), 3);
    QCOMPARE(indicators().dot, White);

    // A link followed inside a frame loads no top document; the frame's own completion still
    // brings the busy indication back to rest.
    QList<Indicators> atStart;
    connect(&browser, &WebBrowser::BeforeNavigate2, this, [&] { atStart << indicators(); });
    QVERIFY(complete([&] { browser.view()->page()->runJavaScript("frames[0].location.href = 'third.html'"); },
                     "third.html"));
    QCOMPARE(atStart.size(), 1);
    QCOMPARE(atStart[0].dot, Red);
    QCOMPARE(atStart[0].redDot, Red);
    QVERIFY(atStart[0].lampActive && atStart[0].timerOn);
    // The frame's navigation appends the address shown before it, inner.html.
    QCOMPARE(items(w().urlbox).last(), url("inner.html"));
    QCOMPARE(w().urlbox->currentText(), url("third.html"));
    const Indicators after = indicators();
    QCOMPARE(after.dot, White);
    QCOMPARE(after.redDot, White);
    QVERIFY(!after.timerOn && !after.lampActive);
}

// Both dots start red; each tick swaps them and the lamp. Odd counts leave the dot red, the red
// dot white and the lamp on; even counts give the reverse.
void TestNavigation::blinkPhasesFollowTheTicks_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QColor>("dot");
    QTest::addColumn<QColor>("redDot");
    QTest::addColumn<bool>("lampOn");
    QTest::newRow("1 tick") << 1 << Red << White << true;
    QTest::newRow("2 ticks") << 2 << White << Red << false;
    QTest::newRow("3 ticks") << 3 << Red << White << true;
    QTest::newRow("4 ticks") << 4 << White << Red << false;
}

void TestNavigation::blinkPhasesFollowTheTicks()
{
    QFETCH(int, ticks);
    QFETCH(QColor, dot);
    QFETCH(QColor, redDot);
    QFETCH(bool, lampOn);
    // The handlers run one after another with no event in between, so the timer itself never ticks.
    Indicators rest = indicators();
    QCOMPARE(rest.dot, White);
    QCOMPARE(rest.redDot, White);
    QVERIFY(!rest.timerOn && !rest.lampActive);

    w().Webbrowser1BeforeNavigate2(url("first.html"));
    Indicators started = indicators();
    QCOMPARE(started.dot, Red);
    QCOMPARE(started.redDot, Red);
    QVERIFY(started.timerOn && started.lampActive);
    // A blink interval of 125 ms.
    QCOMPARE(w().BlinkTimer->interval(), 125);
    QCOMPARE(results().UpperBusyIndicator->colorOn(), Green);
    QCOMPARE(results().UpperBusyIndicator->colorOff(), Red);

    for (int i = 0; i < ticks; ++i)
        w().BlinkTimerTimer();
    const Indicators blinking = indicators();
    QCOMPARE(blinking.dot, dot);
    QCOMPARE(blinking.redDot, redDot);
    QCOMPARE(blinking.lampOn, lampOn);
    // The shared BlinkPhase follows the lamp's status tick by tick.
    QCOMPARE(f.state().BlinkPhase, lampOn);
    QCOMPARE(results().UpperBusyIndicator->brushColor(), lampOn ? Green : Red);

    w().Webbrowser1NavigateComplete2();
    const Indicators done = indicators();
    QCOMPARE(done.dot, White);
    QCOMPARE(done.redDot, White);
    QVERIFY(!done.timerOn && !done.lampActive);
    QCOMPARE(done.lampOn, lampOn); // the lamp keeps the colour of its last status
    // Completion resets BlinkPhase to false even after an odd number of ticks.
    QVERIFY(!f.state().BlinkPhase);
    QCOMPARE(controlColor(w().IndexSlider), Cream);
}

void TestNavigation::navigationBlinksUntilComplete()
{
    WebBrowser &browser = *w().Webbrowser1;
    QProgressBar *bar = w().ProgressBar1;
    QList<Indicators> atStart;
    QList<int> atBegin;
    bool shownAtBegin = false;
    connect(&browser, &WebBrowser::BeforeNavigate2, this, [&] { atStart << indicators(); });
    // At DownloadBegin the bar must be visible and set to a quarter of its maximum.
    connect(&browser, &WebBrowser::DownloadBegin, this, [&] {
        atBegin << bar->value() << bar->maximum();
        shownAtBegin = !bar->isHidden();
    });
    QVERIFY(goTo("first.html"));
    QCOMPARE(atStart.size(), 1);
    QCOMPARE(atStart[0].dot, Red);
    QCOMPARE(atStart[0].redDot, Red);
    QVERIFY(atStart[0].timerOn && atStart[0].lampActive);
    QVERIFY(shownAtBegin);
    QCOMPARE(atBegin.size(), 2);
    // Integer division: a maximum of 100 gives 100 / 8 * 2 = 24.
    QCOMPARE(atBegin[0], atBegin[1] / 8 * 2);

    const Indicators done = indicators();
    QCOMPARE(done.dot, White);
    QCOMPARE(done.redDot, White);
    QVERIFY(!done.timerOn && !done.lampActive);
    QVERIFY(bar->isHidden());
    // Once complete, the bar is hidden and full.
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(controlColor(w().IndexSlider), Cream);

    // Progress reports set the bar's range and position; a report of nothing sets it to 0.
    w().Webbrowser1ProgressChange(30, 60);
    QCOMPARE(bar->maximum(), 60);
    QCOMPARE(bar->value(), 30);
    w().Webbrowser1ProgressChange(0, 500);
    // A report with a position of zero leaves the range as it was, so the maximum stays at 60.
    QCOMPARE(bar->maximum(), 60);
    QCOMPARE(bar->value(), 0);
}

void TestNavigation::errorPageEndsTheBlinking()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    // The port came from a server that is now closed, so the connection is refused and the engine
    // shows an error page.
    const QString closed = QString("http://127.0.0.1:%1/nobody.html").arg(probe.serverPort());
    probe.close();
    f.dialogs.inputs.push_back(closed);
    QVERIFY(waitForComplete(
        *w().Webbrowser1, [&] { w().GoToPageButton->click(); }, closed));
    const Indicators done = indicators();
    QCOMPARE(done.dot, White);
    QVERIFY(!done.timerOn && !done.lampActive);
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestNavigation::completedNavigationShowsTheResultsWindow()
{
    QVERIFY(f.showActive());
    // With an empty result list the window keeps its state.
    QVERIFY(goTo("first.html"));
    // With no result lines the window stays hidden.
    QVERIFY(results().isHidden());

    // With at least one result line, each completed navigation shows the window.
    results().ArrayListBox->setLines({"Hit : http://example.org/"});
    QVERIFY(goTo("second.html"));
    QVERIFY(results().isVisible());

    results().hide(); // the user hid it; the next completed navigation shows it again
    QVERIFY(goTo("third.html"));
    QVERIFY(results().isVisible());
}

void TestNavigation::newWindowsBlockedOrAllowed()
{
    QVERIFY(f.showActive());
    QPushButton *button = w().PopupsButton;
    QCOMPARE(button->text(), QString("Allow New Window"));
    QCOMPARE(button->toolTip(), QString("Click to allow opening a link in a new window"));
    // New windows start out blocked.
    QVERIFY(f.state().NewWindowsBlocked);

    // Blocked: the hidden browser takes the page and no window appears, not even for the
    // window that page asks for in its turn.
    WebBrowser *hidden = w().WebBrowser2;
    QSignalSpy hiddenAsks(hidden, &WebBrowser::NewWindow2);
    QVERIFY(goTo("chain.html"));
    // The hidden browser takes popup.html, the page that chain.html asks to open.
    QTRY_COMPARE_WITH_TIMEOUT(hidden->LocationURL(), url("popup.html"), kLoadTimeout);
    // popup.html's own request for a window reaches the hidden browser as NewWindow2, and no
    // window opens for it.
    QVERIFY(hiddenAsks.wait(kLoadTimeout));
    QVERIFY(hidden->isHidden());
    QVERIFY(openBrowserWindows().isEmpty());
    QCOMPARE(w().Webbrowser1->LocationURL(), url("chain.html"));

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!f.state().NewWindowsBlocked);
    QCOMPARE(button->text(), QString("Disable Popups"));
    QCOMPARE(button->toolTip(), QString("Click to disable popups"));

    // Allowed: a window of its own opens, with the page's title as its caption, and closes.
    QSignalSpy hiddenStarts(hidden, &WebBrowser::BeforeNavigate2);
    QVERIFY(goTo("popup.html"));
    QTRY_COMPARE_WITH_TIMEOUT(openBrowserWindows().size(), 1, kLoadTimeout);
    QPointer<BrowserWindow> window = openBrowserWindows().first();
    QTRY_COMPARE_WITH_TIMEOUT(window->browser()->LocationURL(), url("second.html"), kLoadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(), QString("Second"), kLoadTimeout);
    // When new windows are allowed, the hidden browser takes no part.
    QVERIFY(hiddenStarts.isEmpty());
    QVERIFY(window->close());
    // The QPointer becomes null once the closed window has been deleted.
    QTRY_VERIFY(window.isNull());

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(f.state().NewWindowsBlocked);
    QCOMPARE(button->text(), QString("Allow New Window"));
    // After blocking again, the tooltip differs from the one shown at start.
    QCOMPARE(button->toolTip(), QString("Click to allow new windows"));
}

void TestNavigation::openInTheUsersBrowser()
{
    QCOMPARE(w().NewWindowButton->text(), QString("Open in IE"));
    QVERIFY(goTo("first.html"));
    QTest::mouseClick(w().NewWindowButton, Qt::LeftButton);
    // The current address reaches the user's browser followed by one newline.
    QTRY_COMPARE(ProgramFixture::readFile(browserRecord), (url("first.html") + "\n").toUtf8());
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestNavigation::selectedTextTakesTheFocus()
{
    QVERIFY(f.showActive());
    WebBrowser &browser = *w().Webbrowser1;
    QLineEdit *elsewhere = w().SearchEdit1->lineEdit();
    const auto focusElsewhere = [&] {
        elsewhere->setFocus();
        return QTest::qWaitFor([&] { return elsewhere->hasFocus(); });
    };
    QVERIFY(goTo("text.html"));
    // Right after loading, nothing is selected.
    QCOMPARE(browser.Document()->selectionType, QString("None"));

    // The engine tells of selection changes in the page that has the keyboard, as it has
    // while the user drags over text.
    browser.setFocus();
    browser.view()->page()->runJavaScript(
        "window.getSelection().selectAllChildren(document.getElementById('words'))");
    QTRY_COMPARE_WITH_TIMEOUT(browser.Document()->selectionType, QString("Range"), kLoadTimeout);

    // With text selected, the general notice of changed command states draws the keyboard in.
    QVERIFY(focusElsewhere());
    // The notice with argument 2 leaves the focus where it is; only -1 draws it in while text is
    // selected.
    emit browser.CommandStateChange(2);
    QVERIFY(elsewhere->hasFocus());
    emit browser.CommandStateChange(-1);
    QTRY_VERIFY(browser.hasFocus());

    // A caret is no selection of text.
    browser.view()->page()->runJavaScript("window.getSelection().collapseToStart()");
    // Collapsing the selection leaves a caret, and then -1 no longer moves the focus.
    QTRY_COMPARE_WITH_TIMEOUT(browser.Document()->selectionType, QString("Caret"), kLoadTimeout);
    QVERIFY(focusElsewhere());
    emit browser.CommandStateChange(-1);
    QVERIFY(elsewhere->hasFocus());
}

QM_TEST_MAIN(TestNavigation)
#include "tst_navigation.moc"

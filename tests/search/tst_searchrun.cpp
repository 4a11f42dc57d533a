/*
 * Drives the main search form against a local responder process that serves search results and
 * logs every request it gets. Each test calls startWith, which starts the responder with options
 * for how many hits exist, how results are encoded or which call fails, points the program's
 * search and signup addresses at it, then starts the program. run types a query, a count and maybe
 * a start position and clicks one of the two search buttons. requestBodies and requestedStarts
 * read the logged POST bodies back, and the checks look at the results store, both list boxes and
 * sliders, the main form's labels and its browser.
 */
#include "platform/WebBrowser.h"
#include "platform/widgets/Controls.h"
#include "search/ArrayListUnit.h"
#include "support/ProgramFixture.h"
#include "support/ServerProcess.h"
#include "support/TestEnvironment.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>

namespace {

// Expected text of the error shown when a call fails during a search from DoSearchButton2.
const QString DoSearchFailed = QStringLiteral("Unable to do Google search!\nGoogle engine may be busy. Try "
                                              "search again later..\n\nOr possibly Google Key is "
                                              "invalid.\nDo you have a Google Key? Use Help menu to get key");
// Expected text of the error shown when a call fails during a search from DoSearchFromButton,
// which also opens the signup page.
const QString DoSearchFromFailed = QStringLiteral("Error doing Google search! Do you have a Google Key?");

} // namespace

class TestSearchRun : public QObject
{
    Q_OBJECT
    ProgramFixture f;
    ServerProcess responder;
    // Held by pointer so each startWith replaces it with a fresh empty directory, and request
    // numbering starts again at 1.
    std::unique_ptr<QTemporaryDir> log;
    QString browserRecord;

    // Starts the responder with the options, points the program at it and starts the program.
    void startWith(const QStringList &options)
    {
        log = std::make_unique<QTemporaryDir>();
        QVERIFY2(responder.start(ServerProcess::responderPath(), QStringList{"--log", log->path()} + options),
                 qPrintable(responder.errorString()));
        // Both addresses are set before f.create(), so the program starts with the responder's
        // URLs.
        ProgramFixture::setService(QStringLiteral("SearchEndpointUrl"),
                                   responder.baseUrl() + "/search/beta2");
        ProgramFixture::setService(QStringLiteral("KeySignupUrl"),
                                   responder.baseUrl() + "/accounts/NewAccount");
        f.create();
    }

    // The bodies of the search calls the service received, in order (the browser's page
    // requests are logged too, and left out here).
    QStringList requestBodies() const
    {
        QStringList bodies;
        for (int n = 1;; ++n) {
            const QByteArray raw =
                ProgramFixture::readFile(log->filePath(QStringLiteral("request-%1.http").arg(n)));
            // The first missing or empty request file ends the list.
            if (raw.isEmpty())
                return bodies;
            if (raw.startsWith("POST "))
                bodies << QString::fromUtf8(raw.mid(raw.indexOf("\r\n\r\n") + 4));
        }
    }
    QList<int> requestedStarts() const
    {
        QList<int> starts;
        // Static, so the pattern is built once; each body gives the number in its first start
        // element.
        static const QRegularExpression start(QStringLiteral("<start [^>]*>(\\d+)</start>"));
        for (const QString &body : requestBodies())
            starts << start.match(body).captured(1).toInt();
        return starts;
    }

    // As the user types: the spin box's own validator sees every key.
    static void typeInto(QSpinBox *spin, const QString &text)
    {
        auto *edit = spin->findChild<QLineEdit *>();
        // Selecting all first makes the typed text replace the current value instead of being
        // added to it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    void run(bool fromPosition, const QString &query, const QString &wanted,
             const QString &startAt = QString())
    {
        TForm1 &w = f.form1();
        w.SearchEdit1->setEditText(query);
        typeInto(w.NumResultsEdit2, wanted);
        // An empty startAt leaves the start spin box at its current value.
        if (!startAt.isEmpty())
            typeInto(w.StartIndexSpinEdit, startAt);
        QTest::mouseClick(fromPosition ? w.DoSearchFromButton : w.DoSearchButton2, Qt::LeftButton);
    }

private slots:
    void initTestCase() { browserRecord = ProgramFixture::installBrowserStandIn(TestEnvironment::root()); }
    void init()
    {
        ProgramFixture::wipe();
        QFile::remove(browserRecord);
    }
    void cleanup()
    {
        f.destroy();
        responder.stop();
    }

    void fillsTheStoreInBatches_data();
    void fillsTheStoreInBatches();
    void failedCallKeepsEarlierHits_data();
    void failedCallKeepsEarlierHits();
    void blankQueryClearsAndRefuses();
    void searchListKeepsEveryRunUntilRestart();
    void opensTheFirstHitInTheMainBrowser();
};

// For example, "seven in the last batch" has 27 hits available and wants 30: calls at 0, 10 and 20
// bring 10, 10 and 7, so 27 are stored. "an empty batch goes on" wants 40 of 15, so calls at 20
// and 30 are still made after the hits run out.
void TestSearchRun::fillsTheStoreInBatches_data()
{
    QTest::addColumn<bool>("fromPosition");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QString>("startAt");
    QTest::addColumn<int>("available");
    QTest::addColumn<QList<int>>("starts");
    QTest::addColumn<int>("stored");

    QTest::newRow("30 wanted") << false << "30"
                               << "" << 1000 << QList<int>{0, 10, 20} << 30;
    QTest::newRow("35 typed") << false << "35"
                              << "" << 1000 << QList<int>{0, 10, 20} << 30;
    QTest::newRow("seven in the last batch") << false << "30"
                                             << "" << 27 << QList<int>{0, 10, 20} << 27;
    QTest::newRow("an empty batch goes on") << false << "40"
                                            << "" << 15 << QList<int>{0, 10, 20, 30} << 15;
    QTest::newRow("from 30, 20 wanted") << true << "20"
                                        << "30" << 1000 << QList<int>{30, 40} << 20;
    // Starting at 10000 with 5 wanted makes a single call and stores its whole batch of 10.
    QTest::newRow("from the last position") << true << "5"
                                            << "10000" << 20000 << QList<int>{10000} << 10;
}

void TestSearchRun::fillsTheStoreInBatches()
{
    QFETCH(bool, fromPosition);
    QFETCH(QString, wanted);
    QFETCH(QString, startAt);
    QFETCH(int, available);
    QFETCH(QList<int>, starts);
    QFETCH(int, stored);
    // Rows from a position get inline results and the others multiref, so both encodings are read.
    startWith({"--total", QString::number(available), "--encoding", fromPosition ? "inline" : "multiref"});
    run(fromPosition, QStringLiteral("  fish "), wanted, startAt);

    QVERIFY(f.dialogs.messages.isEmpty());
    QCOMPARE(requestedStarts(), starts);
    for (const QString &body : requestBodies()) {
        // The query goes out with its spaces kept, not trimmed.
        QVERIFY(body.contains(QStringLiteral("<q xsi:type=\"xsd:string\">  fish </q>")));
        QVERIFY(body.contains(QStringLiteral("<key xsi:type=\"xsd:string\">unassigned</key>")));
    }
    const ResultsStore &store = f.state().ResultsArray;
    QCOMPARE(store.NextSlot, stored);
    QCOMPARE(store.FilledCount, stored);
    QCOMPARE(store.RunFirstSlot, 0);
    QCOMPARE(store[0].ServiceIndex, starts.first());
    // Slots hold consecutive service indexes from the first start: from 30 with 20 stored, slot 19
    // holds index 49, titled "Hit <b>49</b> for   fish ".
    QCOMPARE(store[stored - 1].ServiceIndex, starts.first() + stored - 1);
    QCOMPARE(store[stored - 1].Title,
             QStringLiteral("Hit <b>%1</b> for   fish ").arg(starts.first() + stored - 1));
    // The slot just past the last stored hit keeps its unassigned title, and the lists show it as
    // one extra row.
    QCOMPARE(store[stored].Title, QStringLiteral("unassigned"));

    TForm1 &w = f.form1();
    QCOMPARE(w.IndexSlider->maximum(), stored);
    QCOMPARE(w.ArrayListBox->count(), stored + 1);
    QCOMPARE(w.ArrayListBox->item(stored)->text(), QStringLiteral("unassigned : "));
    QCOMPARE(w.ArrayListBox->item(0)->text(), store[0].Title + " : " + store[0].Url);
    const TArrayListForm &results = *f.forms().ArrayListForm;
    QCOMPARE(results.ArrayListBox->count(), stored + 1);
    QCOMPARE(results.Trackbar1->maximum(), stored);
    // Shows the last start requested, such as 40 for the "from 30" row, while the array index
    // label shows the last filled slot.
    QCOMPARE(w.GoogleIndexValueLabel->text(), QString::number(starts.last()));
    QCOMPARE(w.ArrayIndexValueLabel->text(), QString::number(stored - 1));
    QVERIFY(!w.ProgressBar1->isVisible());
    // Only DoSearchButton2 adds the query to the search box's history.
    QCOMPARE(w.SearchEdit1->count(), fromPosition ? 0 : 1);
}

void TestSearchRun::failedCallKeepsEarlierHits_data()
{
    QTest::addColumn<bool>("fromPosition");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("signupOpened");

    QTest::newRow("do search") << false << DoSearchFailed << false;
    QTest::newRow("do search starting at") << true << DoSearchFromFailed << true;
}

void TestSearchRun::failedCallKeepsEarlierHits()
{
    QFETCH(bool, fromPosition);
    QFETCH(QString, message);
    QFETCH(bool, signupOpened);
    // The responder fails the second call, so only starts 0 and 10 are requested.
    startWith({"--fail-call", "2"});
    run(fromPosition, QStringLiteral("fish"), QStringLiteral("30"), QStringLiteral("0"));

    QCOMPARE(f.dialogs.messages, QStringList{message});
    QCOMPARE(requestedStarts(), QList<int>({0, 10}));
    const ResultsStore &store = f.state().ResultsArray;
    // The first batch stays in slots 0 to 9 (NextSlot 10), but FilledCount stays 0 and neither
    // list shows them.
    QCOMPARE(store.NextSlot, 10);
    QCOMPARE(store.FilledCount, 0);
    QCOMPARE(store[9].ServiceIndex, 9);
    QVERIFY(store[9].Title != QStringLiteral("unassigned"));
    TForm1 &w = f.form1();
    QCOMPARE(w.ArrayListBox->count(), 0);
    QCOMPARE(f.forms().ArrayListForm->ArrayListBox->count(), 0);
    // The sliders' maximum stays at 1000 instead of being set to a result count.
    QCOMPARE(w.IndexSlider->maximum(), 1000);
    QCOMPARE(f.forms().ArrayListForm->Trackbar1->maximum(), 1000);
    QVERIFY(!w.ProgressBar1->isVisible());
    QVERIFY(w.Webbrowser1->LocationURL().isEmpty() || w.Webbrowser1->LocationURL() == u"about:blank");
    // Only the search from a position opens the signup page after a failure.
    if (signupOpened)
        QTRY_COMPARE(ProgramFixture::readFile(browserRecord),
                     (f.state().Services.KeySignupUrl + "\n").toUtf8());
    else
        QVERIFY(!QFileInfo::exists(browserRecord));
}

void TestSearchRun::blankQueryClearsAndRefuses()
{
    startWith({});
    run(false, QStringLiteral("fish"), QStringLiteral("20"));
    QCOMPARE(f.state().ResultsArray.FilledCount, 20);

    // A query of only whitespace is refused: no new call is made, the store and both lists are
    // emptied, and the history still holds just "fish".
    run(false, QStringLiteral(" \t "), QStringLiteral("20"));
    QCOMPARE(f.dialogs.messages, QStringList{"You must enter a search term first!"});
    QCOMPARE(requestedStarts(), QList<int>({0, 10}));
    const ResultsStore &store = f.state().ResultsArray;
    QCOMPARE(store.NextSlot, 0);
    QCOMPARE(store.FilledCount, 0);
    QCOMPARE(store[0].Title, QStringLiteral("unassigned"));
    QCOMPARE(f.form1().ArrayListBox->count(), 0);
    QCOMPARE(f.forms().ArrayListForm->ArrayListBox->count(), 0);
    QCOMPARE(f.form1().SearchEdit1->count(), 1);
    // A blank query is the user's to send from a position.
    run(true, QStringLiteral(" "), QStringLiteral("10"), QStringLiteral("0"));
    QCOMPARE(requestedStarts(), QList<int>({0, 10, 0}));
    QVERIFY(requestBodies().last().contains(QStringLiteral("<q xsi:type=\"xsd:string\"> </q>")));
}

// A repeated query stays in the history while the program runs; after restart it comes back only
// once.
void TestSearchRun::searchListKeepsEveryRunUntilRestart()
{
    startWith({});
    run(false, QStringLiteral("fish"), QStringLiteral("10"));
    run(false, QStringLiteral("chips"), QStringLiteral("10"));
    run(false, QStringLiteral("fish"), QStringLiteral("10"));
    QCOMPARE(f.form1().searchList(), QStringList({"chips", "fish", "fish"}));
    QCOMPARE(f.form1().SearchEdit1->currentText(), QStringLiteral("fish"));
    // Closing the form before destroying it lets its history carry over to the next start.
    f.form1().close();
    f.destroy();
    f.create();
    QCOMPARE(f.form1().searchList(), QStringList({"chips", "fish"}));
}

void TestSearchRun::opensTheFirstHitInTheMainBrowser()
{
    startWith({});
    // The window is shown and active so its browser loads the first hit; the waits below allow up
    // to 20 s for navigation and for the page title "Page 0".
    QVERIFY(f.showActive());
    run(false, QStringLiteral("fish"), QStringLiteral("10"));
    const QString first = f.state().ResultsArray[0].Url;
    QCOMPARE(first, responder.baseUrl() + "/page/0");
    WebBrowser *browser = f.form1().Webbrowser1;
    QTRY_COMPARE_WITH_TIMEOUT(browser->LocationURL(), first, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(browser->Document() && browser->Document()->title == u"Page 0", 20000);
}

QM_TEST_MAIN(TestSearchRun)
#include "tst_searchrun.moc"

/*
 * Tests the preview window: a tool window over the main window with its own browser, back and
 * forward buttons, stop, refresh, close, and a button that adds the shown page to the master list.
 * A LocalSite serving two small pages is started once for the class; each test wipes the data
 * folder and creates the program again. Pages are loaded in the preview browser and waited on with
 * waitForComplete, and adds are read back from the main window's master list grid, whose row 0 is
 * the heading.
 */
#include "browse/PreviewUnit.h"
#include "platform/WebBrowser.h"
#include "platform/widgets/Controls.h"
#include "support/LocalSite.h"
#include "support/ProgramFixture.h"
#include "support/TestEnvironment.h"

#include <QFrame>
#include <QPushButton>
#include <QToolButton>

namespace {

// A master list row as title and URL; the defaulted == lets QCOMPARE compare whole lists, and
// Row{} stands for a row whose two texts are empty.
struct Row
{
    QString title;
    QString url;
    bool operator==(const Row &) const = default;
};

} // namespace

class TestPreview : public QObject
{
    Q_OBJECT
    ProgramFixture f;
    // Started once in initTestCase and shared by every test, since its pages never change.
    LocalSite site;

    TPreviewForm &preview() { return *f.forms().PreviewForm; }
    WebBrowser &browser() { return *preview().PreviewBrowser; }
    QString url(const QString &path) const { return site.url(path); }
    bool load(const QString &path)
    {
        // Waits until the preview browser reports the same address it was sent to.
        return waitForComplete(
            browser(), [&] { browser().Navigate(url(path)); }, url(path));
    }
    // Reads columns 0 and 1 of each row below the heading; the description column is left out.
    QList<Row> pages()
    {
        const StringGrid *grid = f.form1().MasterListGrid;
        QList<Row> rows;
        for (int r = 1; r < grid->rowCount(); ++r)
            rows.append({grid->cell(0, r), grid->cell(1, r)});
        return rows;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(site.start({
                     {"first.html", "<!DOCTYPE html><title>First</title><p>one</p>"},
                     {"second.html", "<!DOCTYPE html><title>Second</title><p>two</p>"},
                 }),
                 qPrintable(site.errorString()));
    }
    void init()
    {
        ProgramFixture::wipe();
        f.createQuiet();
    }
    void cleanup() { f.destroy(); }

    void isAToolWindowAboveTheMainWindow();
    void backAndForwardWithoutAStepSayNothing();
    void backAndForwardStep();
    void addsThePreviewedPage();
    void addsWhatTheBrowserReportsWhileLoading();
    void closingOnlyHides();
    void resizingKeepsTheButtonsVisible_data();
    void resizingKeepsTheButtonsVisible();
};

void TestPreview::isAToolWindowAboveTheMainWindow()
{
    TPreviewForm &form = preview();
    // The form is hidden until shown, has the main window as parent, and is a Qt::Tool window.
    QCOMPARE(form.windowTitle(), QString("Preview"));
    QCOMPARE(form.windowType(), Qt::Tool);
    QCOMPARE(form.parentWidget(), static_cast<QWidget *>(&f.form1()));
    QVERIFY(form.isHidden());
    QCOMPARE(form.PreviewAddToMasterButton->text(), QString("Add to master list"));
    QCOMPARE(form.StopButton->text(), QString("Stop"));
    QCOMPARE(form.RefreshButton->text(), QString("Refresh"));
    QCOMPARE(form.CloseButton->text(), QString("Close"));
}

void TestPreview::backAndForwardWithoutAStepSayNothing()
{
    preview().show();
    // With no history, these clicks must neither move nor raise a message.
    QTest::mouseClick(preview().LeftButton, Qt::LeftButton);
    QTest::mouseClick(preview().RightButton, Qt::LeftButton);
    QVERIFY(load("first.html"));
    QTest::mouseClick(preview().LeftButton, Qt::LeftButton); // one page loaded: no step back
    QTest::mouseClick(preview().RightButton, Qt::LeftButton);
    QVERIFY(f.dialogs.messages.isEmpty());
    // The single loaded page stays in place after both clicks.
    QCOMPARE(browser().LocationURL(), url("first.html"));
}

void TestPreview::backAndForwardStep()
{
    preview().show();
    QVERIFY(load("first.html"));
    QVERIFY(load("second.html"));
    // Back returns to the first page, forward to the second, and refresh reloads the second at the
    // same address.
    QVERIFY(waitForComplete(
        browser(), [&] { QTest::mouseClick(preview().LeftButton, Qt::LeftButton); }, url("first.html")));
    QVERIFY(waitForComplete(
        browser(), [&] { QTest::mouseClick(preview().RightButton, Qt::LeftButton); }, url("second.html")));
    QVERIFY(waitForComplete(
        browser(), [&] { QTest::mouseClick(preview().RefreshButton, Qt::LeftButton); }, url("second.html")));
    // Stop on a finished page must not raise a message either.
    QTest::mouseClick(preview().StopButton, Qt::LeftButton);
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestPreview::addsThePreviewedPage()
{
    // Nothing loaded yet: the empty texts the browser reports go in.
    QTest::mouseClick(preview().PreviewAddToMasterButton, Qt::LeftButton);
    // The add works while the preview is hidden and nothing was loaded, giving one row with empty
    // title and URL.
    QCOMPARE(pages(), QList<Row>{Row{}});

    preview().show();
    QVERIFY(load("first.html"));
    QTest::mouseClick(preview().PreviewAddToMasterButton, Qt::LeftButton);
    // Adding the same page twice gives two identical rows.
    QTest::mouseClick(preview().PreviewAddToMasterButton, Qt::LeftButton);
    const Row first{"First", url("first.html")};
    QCOMPARE(pages(), QList<Row>({Row{}, first, first}));
    QVERIFY(f.form1().MasterListPanel->isHidden()); // added while the list is not shown
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestPreview::addsWhatTheBrowserReportsWhileLoading()
{
    preview().show();
    QVERIFY(load("first.html"));
    WebBrowser &b = browser();
    QList<Row> reported;
    // Pressed the moment the next page starts loading, before it has arrived.
    connect(&b, &WebBrowser::DownloadBegin, this, [&] {
        // Whatever the browser reports at that moment, old page or new, is what the added row must
        // hold.
        reported.append({b.LocationName(), b.LocationURL()});
        // Busy confirms the click falls in the middle of the load.
        QVERIFY(b.Busy());
        preview().PreviewAddToMasterButton->click();
    });
    QVERIFY(load("second.html"));
    // DownloadBegin fired once for this load, so exactly one row was added.
    QCOMPARE(reported.size(), 1);
    QCOMPARE(pages(), reported);
}

void TestPreview::closingOnlyHides()
{
    TPreviewForm &form = preview();
    // The pointer turns null if the form is deleted, so it shows whether closing destroyed the
    // window.
    QPointer<TPreviewForm> alive(&form);
    form.show();
    QVERIFY(load("first.html"));
    QVERIFY(load("second.html"));

    QTest::mouseClick(form.CloseButton, Qt::LeftButton);
    QVERIFY(form.isHidden());
    form.show();
    // Hiding keeps the page that was shown.
    QCOMPARE(browser().LocationURL(), url("second.html"));

    QVERIFY(form.close()); // the window's close box
    QVERIFY(alive);
    QVERIFY(form.isHidden());
    form.show();
    QCOMPARE(browser().LocationURL(), url("second.html"));
    QVERIFY(waitForComplete(
        browser(), [&] { QTest::mouseClick(form.LeftButton, Qt::LeftButton); },
        url("first.html"))); // and its history
}

void TestPreview::resizingKeepsTheButtonsVisible_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("as created") << QSize(640, 480);
    QTest::newRow("large") << QSize(1200, 900);
    QTest::newRow("short") << QSize(640, 150);
    // Far below what the buttons need, so the window stops at its minimum size.
    QTest::newRow("tiny") << QSize(60, 40);
}

void TestPreview::resizingKeepsTheButtonsVisible()
{
    QFETCH(QSize, size);
    TPreviewForm &form = preview();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.resize(size);
    // Smaller than the buttons need, the window stops at its minimum size.
    QTRY_COMPARE(form.size(), size.expandedTo(form.minimumSize()));

    const QRect inside = form.rect();
    const QRect panel = form.ButtonPanel->geometry();
    QVERIFY2(inside.contains(panel), qPrintable(QString("panel %1,%2 %3x%4 in %5x%6")
                                                    .arg(panel.x())
                                                    .arg(panel.y())
                                                    .arg(panel.width())
                                                    .arg(panel.height())
                                                    .arg(inside.width())
                                                    .arg(inside.height())));
    // The button panel sits on the form's bottom edge and the browser fills all the height above
    // it.
    QCOMPARE(panel.bottom(), inside.bottom());
    const QRect page = form.PreviewBrowser->geometry();
    QVERIFY(page.bottom() < panel.top());
    QCOMPARE(page.height(), form.height() - panel.height());
    for (QWidget *button :
         std::initializer_list<QWidget *>{form.LeftButton, form.RightButton, form.PreviewAddToMasterButton,
                                          form.StopButton, form.RefreshButton, form.CloseButton}) {
        QVERIFY(button->isVisible());
        // Buttons are mapped into form coordinates because their own geometry is relative to their
        // parent.
        const QRect at(button->mapTo(&form, QPoint(0, 0)), button->size());
        QVERIFY2(inside.contains(at), qPrintable(button->objectName()));
        // Each button is at least as wide as its size hint asks, so its text is not cut.
        QVERIFY(button->width() >= button->minimumSizeHint().width());
    }
}

QM_TEST_MAIN(TestPreview)
#include "tst_preview.moc"

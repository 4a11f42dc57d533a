#include "platform/widgets/Controls.h"
#include "support/ProgramFixture.h"
#include "support/TestEnvironment.h"

#include <QFrame>

// The master list's grid as the main window creates it, and its one way in, AddMasterListRow.
class TestMasterListRows : public QObject
{
    Q_OBJECT
    ProgramFixture f;

    StringGrid &grid() { return *f.form1().MasterListGrid; }
    QStringList row(int r) { return {grid().cell(0, r), grid().cell(1, r), grid().cell(2, r)}; }

private slots:
    void init()
    {
        ProgramFixture::wipe();
        f.create();
    }
    void cleanup() { f.destroy(); }

    void startsWithItsHeadingRowOnly()
    {
        QCOMPARE(grid().columnCount(), 3);
        QCOMPARE(grid().rowCount(), 1);
        QCOMPARE(row(0), QStringList({"LINK TITLE", "LINK URL", "DESCRIPTION"}));
        QVERIFY(f.form1().MasterListPanel->isHidden());
        QCOMPARE(grid().columnWidth(0), 350);
        QCOMPARE(grid().editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    void appendsEachPageAsTheNewLastRow()
    {
        TForm1 &w = f.form1();
        w.AddMasterListRow("First", "http://example.org/1");
        w.AddMasterListRow("First", "http://example.org/1"); // no check for duplicates
        w.AddMasterListRow("", "");                          // nor for empty texts
        w.AddMasterListRow("Last", "file:///tmp/last.html");
        QCOMPARE(grid().rowCount(), 5);
        QCOMPARE(row(0), QStringList({"LINK TITLE", "LINK URL", "DESCRIPTION"}));
        QCOMPARE(row(1), QStringList({"First", "http://example.org/1", ""}));
        QCOMPARE(row(2), QStringList({"First", "http://example.org/1", ""}));
        QCOMPARE(row(3), QStringList({"", "", ""}));
        QCOMPARE(row(4), QStringList({"Last", "file:///tmp/last.html", ""}));
        QVERIFY(w.MasterListPanel->isHidden()); // nothing on screen confirms an add
    }

    void rowAfterAShorterListStartsWithoutADescription()
    {
        // The grid is cut back to its heading (as the list's "Clear" does) after a page got a
        // description; the page added next does not inherit it.
        TForm1 &w = f.form1();
        w.AddMasterListRow("Old", "http://example.org/old");
        grid().setCell(2, 1, "described");
        grid().setRowCount(1);
        w.AddMasterListRow("New", "http://example.org/new");
        QCOMPARE(grid().rowCount(), 2);
        QCOMPARE(row(1), QStringList({"New", "http://example.org/new", ""}));
    }
};

QM_TEST_MAIN(TestMasterListRows)
#include "tst_masterlistrows.moc"

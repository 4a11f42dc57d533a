/*
 * Tests start-up and shutdown of the program through ProgramFixture. f.create() builds the windows
 * and reads the data files, form1() is the main window, dialogs records the message and input
 * boxes shown, and endRequests counts requests to end the program. init calls ProgramFixture::wipe
 * before each test and cleanup destroys the program afterwards, so a test writes any data file it
 * needs before calling create. The items() helpers flatten a combo box or list widget into its
 * texts so that order and content can be compared at once. KeyRecorder logs the key events that
 * reach a widget for the Enter test.
 */
#include "analysis/DocumentUnit.h"
#include "search/ArrayListUnit.h"
#include "support/ProgramFixture.h"
#include "support/TestEnvironment.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>

namespace {

// The exact text the program shows when no key is stored; the activation test compares the
// recorded messages against it, so it must match character for character.
const QString KeyWarning = QStringLiteral("Google Key not aquired.\nGet Key from Google via Help menu "
                                          "item\n\nThen use License Key button to enter key");

// Collects the entry texts in index order, so a QCOMPARE checks both content and order; an empty
// box gives an empty list.
QStringList items(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Same for a list widget; each row is expected to hold an item, since item(i) is dereferenced
// directly.
QStringList items(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Records the key events a widget receives, in order.
struct KeyRecorder : QObject
{
    // One entry per event: "down" or "up", then "ctrl+" when Control is among the event's
    // modifiers, then the key as QKeySequence writes it.
    QStringList seen;
    bool eventFilter(QObject *, QEvent *e) override
    {
        // Only key presses and releases are logged; every other event passes through unrecorded.
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
            const auto *k = static_cast<QKeyEvent *>(e);
            // Example: M pressed with Control held gives "down ctrl+M"; the Control key's own
            // press gives "down ctrl+Control", because its modifiers already include Control.
            seen << QStringLiteral("%1 %2%3")
                        .arg(e->type() == QEvent::KeyPress ? "down" : "up")
                        .arg(k->modifiers() & Qt::ControlModifier ? "ctrl+" : "")
                        .arg(QKeySequence(k->key()).toString());
        }
        // Returning false lets each event go on to the widget, so recording does not change how
        // the widget behaves.
        return false;
    }
};

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
    ProgramFixture f;

private slots:
    // The help item opens a page in the user's browser: a recording stand-in takes it.
    void initTestCase() { ProgramFixture::installBrowserStandIn(TestEnvironment::root()); }
    // Qt Test runs init and cleanup around every test function and every data row, so no program
    // or data file carries over from one test to the next.
    void init() { ProgramFixture::wipe(); }
    void cleanup() { f.destroy(); }

    void createsTheNineWindowsInOrder();
    void controlsAreNamedForAssistiveTechnology_data();
    void controlsAreNamedForAssistiveTechnology();
    void menuItemsAreNamedForAssistiveTechnology_data();
    void menuItemsAreNamedForAssistiveTechnology();
    void firstStartInAnEmptyFolder();
    void loadsTheSearchListSortedOnce_data();
    void loadsTheSearchListSortedOnce();
    void closeButtonEndsWithoutSaving();
    void clearedSearchListIsSavedEmpty();
    void startsFromAnotherWorkingDirectory();
    void activationReloadsCommonWordsAndWarnsOnce();
    void enterInjectsControlM();
};

void TestStartup::createsTheNineWindowsInOrder()
{
    f.create();
    QStringList classes, captions;
    // forms().windows holds the windows in creation order; object names and titles are collected
    // side by side so that both lists are compared by position.
    for (QWidget *w : f.forms().windows) {
        classes << w->objectName();
        captions << w->windowTitle();
    }
    QCOMPARE(classes, QStringList({"TForm1", "TGetPageDataForm", "TMailerForm", "TImagesForm",
                                   "TArrayListForm", "TPreviewForm", "TDocumentForm", "TForm3", "TForm4"}));
    QCOMPARE(captions,
             QStringList({"Quillmoor 3", "Page Type:", "Send Page with Email", "Images", "Google's results",
                          "Preview", "Current Document", "Google Suggestions for Searching", "URL History"}));
    // Assistive technology finds controls by their names.
    auto *search = f.form1().findChild<QWidget *>(QStringLiteral("SearchEdit1"));
    QVERIFY(search);
    // The accessible description carries the object name, which is how assistive technology tells
    // the controls apart.
    QCOMPARE(search->accessibleDescription(), QStringLiteral("SearchEdit1"));
    QCOMPARE(f.form1().findChild<QPushButton *>(QStringLiteral("DoSearchButton2"))->text(),
             QStringLiteral("Do Search"));
}

// Each row pairs an object name with the accessible name expected: controls with a caption report
// that caption, those without report their object name, and the value label reports the "0" it
// shows.
void TestStartup::controlsAreNamedForAssistiveTechnology_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");

    QTest::newRow("query box") << "SearchEdit1"
                               << "SearchEdit1";
    QTest::newRow("button keeps its caption") << "DoSearchButton2"
                                              << "Do Search";
    QTest::newRow("second search button") << "DoSearchFromButton"
                                          << "Do Search Starting At:";
    QTest::newRow("spin box without caption") << "NumResultsEdit2"
                                              << "NumResultsEdit2";
    QTest::newRow("start position") << "StartIndexSpinEdit"
                                    << "StartIndexSpinEdit";
    QTest::newRow("slider") << "IndexSlider"
                            << "IndexSlider";
    QTest::newRow("label keeps its text") << "ArrayIndexLabel"
                                          << "Our Index:";
    QTest::newRow("value label") << "GoogleIndexValueLabel"
                                 << "0";
    QTest::newRow("close") << "CloseProgButton"
                           << "Close";
}

void TestStartup::controlsAreNamedForAssistiveTechnology()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    // The program is created only if none exists yet.
    if (!f.program)
        f.create();
    auto *widget = f.form1().findChild<QWidget *>(control);
    QVERIFY(widget);
    QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(a11y);
    // The description is always the object name, while the name differs from row to row.
    QCOMPARE(a11y->text(QAccessible::Description), control);
    QCOMPARE(a11y->text(QAccessible::Name), name);
}

void TestStartup::menuItemsAreNamedForAssistiveTechnology_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("name");

    QTest::newRow("popup item") << "ClearSearchListMenuItem"
                                << "Clear Search List";
    QTest::newRow("file menu") << "OpenPageMenuItem"
                               << "Open Page from Disk";
    QTest::newRow("help menu") << "GetKeyMenuItem"
                               << "Get Google Licence Key";
}

void TestStartup::menuItemsAreNamedForAssistiveTechnology()
{
    QFETCH(QString, item);
    QFETCH(QString, name);
    // The program is created only if none exists yet.
    if (!f.program)
        f.create();
    auto *action = f.form1().findChild<QAction *>(item);
    QVERIFY(action);
    QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(action);
    QVERIFY(a11y);
    // The action must be exposed with the menu item role, not as a plain button.
    QCOMPARE(a11y->role(), QAccessible::MenuItem);
    QCOMPARE(a11y->text(QAccessible::Description), item);
    QCOMPARE(a11y->text(QAccessible::Name), name);
    // Pressing it through the accessibility interface runs the command.
    QSignalSpy triggered(action, &QAction::triggered);
    a11y->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Exactly one trigger: a count of two would mean the press fired the command twice.
    QCOMPARE(triggered.count(), 1);
}

void TestStartup::firstStartInAnEmptyFolder()
{
    // Removing the data folder checks that create makes it again and sets every path from it.
    QDir(ProgramFixture::dataDir()).removeRecursively();
    f.create();
    const ProgramState &s = f.state();
    // ProgramDir ends with '/', so each file path is ProgramDir with a fixed name appended.
    QVERIFY(s.ProgramDir.endsWith(u'/'));
    QVERIFY(QFileInfo(s.ProgramDir).isDir());
    QCOMPARE(s.SearchesFile, s.ProgramDir + "searches.txt");
    QCOMPARE(s.TestPageFile, s.ProgramDir + "testpage.htm");
    QCOMPARE(s.MailPageFile, s.ProgramDir + "mailpage.mht");
    QCOMPARE(s.CommonWordsFile, s.ProgramDir + "CommonWords.txt");
    QCOMPARE(f.form1().SearchEdit1->count(), 0);
    // No stored key yet: the key is asked for (and the scripted box cancels).
    QCOMPARE(f.dialogs.inputCaptions, QStringList{"Google Key"});
    QVERIFY(f.dialogs.messages.isEmpty());

    // Closing the main window asks to end the program once and writes searches.txt even when the
    // list is empty, which gives a file of zero bytes.
    f.form1().close();
    QCOMPARE(f.endRequests, 1);
    QVERIFY(QFileInfo::exists(s.SearchesFile));
    QCOMPARE(ProgramFixture::readFile(s.SearchesFile), QByteArray());
}

// Each row gives the file on disk, the list shown after start and the file written on close. The
// list is sorted and repeated lines are dropped, and on saving every line, the last one included,
// ends in CRLF.
void TestStartup::loadsTheSearchListSortedOnce_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QByteArray>("saved");

    // Worked example: b, a, b, c sorts to a, b, b, c, and the repeated b is dropped.
    QTest::newRow("duplicates") << QByteArray("b\r\na\r\nb\r\nc\r\n") << QStringList{"a", "b", "c"}
                                << QByteArray("a\r\nb\r\nc\r\n");
    // \n, \r and \r\n all end a line, and a last line with no ending still counts.
    QTest::newRow("mixed line ends") << QByteArray("zeta\nalpha\rbeta\r\nalpha")
                                     << QStringList{"alpha", "beta", "zeta"}
                                     << QByteArray("alpha\r\nbeta\r\nzeta\r\n");
    // Sorting is by character code, so "B" comes before "b"; the two are kept apart, and only the
    // second "b" goes.
    QTest::newRow("case kept apart") << QByteArray("b\nB\nb\na") << QStringList{"a", "B", "b"}
                                     << QByteArray("a\r\nB\r\nb\r\n");
    // The blank line between the two \n is kept as an empty entry and sorts first, while the final
    // line ending adds no entry. Spaces at either end are kept, and the UTF-8 bytes come back as
    // the same character.
    QTest::newRow("utf-8 and blanks") << QByteArray("  caf\xc3\xa9 \n\n") << QStringList{"", "  caf\u00e9 "}
                                      << QByteArray("\r\n  caf\xc3\xa9 \r\n");
}

void TestStartup::loadsTheSearchListSortedOnce()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, shown);
    QFETCH(QByteArray, saved);
    ProgramFixture::writeFile(ProgramFixture::dataFile("searches.txt"), file);
    f.create();
    QCOMPARE(items(f.form1().SearchEdit1), shown);
    f.form1().close();
    // Compares the whole file on disk after close.
    QCOMPARE(ProgramFixture::readFile(ProgramFixture::dataFile("searches.txt")), saved);
}

void TestStartup::closeButtonEndsWithoutSaving()
{
    const QByteArray before("old\r\n");
    ProgramFixture::writeFile(ProgramFixture::dataFile("searches.txt"), before);
    f.create();
    f.form1().addToSearchList(QStringLiteral("new"));
    // The Close button ends the program without writing the list, so "new" never reaches the file.
    QTest::mouseClick(f.form1().CloseProgButton, Qt::LeftButton);
    // The request to end may come after the click returns, so the count is polled.
    QTRY_COMPARE(f.endRequests, 1);
    QCOMPARE(ProgramFixture::readFile(ProgramFixture::dataFile("searches.txt")), before);
}

void TestStartup::clearedSearchListIsSavedEmpty()
{
    ProgramFixture::writeFile(ProgramFixture::dataFile("searches.txt"), "a\r\nb\r\n");
    f.create();
    // Clearing empties the box but leaves the file alone; only closing writes it, and then it
    // writes an empty file.
    f.form1().ClearSearchListMenuItem->trigger();
    QCOMPARE(f.form1().SearchEdit1->count(), 0);
    QCOMPARE(ProgramFixture::readFile(ProgramFixture::dataFile("searches.txt")), QByteArray("a\r\nb\r\n"));
    f.form1().close();
    QCOMPARE(ProgramFixture::readFile(ProgramFixture::dataFile("searches.txt")), QByteArray());
}

void TestStartup::startsFromAnotherWorkingDirectory()
{
    ProgramFixture::writeFile(ProgramFixture::dataFile("searches.txt"), "kept\r\n");
    QTemporaryDir elsewhere;
    ProgramFixture::writeFile(elsewhere.filePath("searches.txt"), "wrong\r\n");
    // The working directory holds a different searches.txt; the list must still come from the data
    // folder.
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    f.create();
    QCOMPARE(items(f.form1().SearchEdit1), QStringList{"kept"});
    // After create the working directory is the program folder, with the trailing slash that
    // ProgramDir keeps.
    QCOMPARE(QDir::currentPath() + u'/', f.state().ProgramDir);
}

void TestStartup::activationReloadsCommonWordsAndWarnsOnce()
{
    // Mixed case and a trailing blank show that the words are stored upper-cased and trimmed.
    ProgramFixture::writeFile(ProgramFixture::dataFile("CommonWords.txt"), "the\r\nAnd \r\n");
    f.create();
    f.form1().move(200, 50);
    // The links hot key stays off until the main window is activated.
    QVERIFY(!f.form1().LinksHotKey->isEnabled());
    QVERIFY(f.showActive());
    // The warning is raised while the activation is handled, so the message list is polled.
    QTRY_COMPARE(f.dialogs.messages, QStringList{KeyWarning});
    // "the" and "And " become THE and AND, and sorting puts AND first.
    QCOMPARE(items(f.forms().DocumentForm->CommonWords), QStringList({"AND", "THE"}));
    // Activation moves the main window back to x = 0 from the 200 it was moved to.
    QCOMPARE(f.form1().x(), 0);
    QVERIFY(f.form1().LinksHotKey->isEnabled());

    // Coming back from a window that is not one of the program's (a message box, another
    // program) is no new activation: no second warning, no reload.
    ProgramFixture::writeFile(ProgramFixture::dataFile("CommonWords.txt"), "of\n");
    // A plain widget that is none of the program's windows serves as the outside window.
    QWidget box;
    box.show();
    box.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    f.form1().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.form1()));
    // A short wait gives any late activation handling time to run, so the unchanged count means
    // something.
    QTest::qWait(50);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(items(f.forms().DocumentForm->CommonWords), QStringList({"AND", "THE"}));

    // Moving over from another program window is.
    f.forms().ArrayListForm->show();
    f.forms().ArrayListForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.forms().ArrayListForm));
    // Moving to another program window turns the hot key off; this is what makes the next return a
    // new activation.
    QTRY_VERIFY(!f.form1().LinksHotKey->isEnabled());
    f.form1().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.form1()));
    QTRY_COMPARE(f.dialogs.messages.size(), 2);
    // The reload reads the rewritten file, so the list is now only OF.
    QCOMPARE(items(f.forms().DocumentForm->CommonWords), QStringList({"OF"}));
    QVERIFY(f.form1().LinksHotKey->isEnabled());
}

void TestStartup::enterInjectsControlM()
{
    f.create();
    QVERIFY(f.showActive());
    QWidget *edit = f.form1().SearchEdit1;
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    // The widget that has focus can be a child of the combo box rather than the box itself, so the
    // recorder goes on QApplication's focus widget.
    QWidget *focused = QApplication::focusWidget();
    KeyRecorder recorder;
    focused->installEventFilter(&recorder);
    // As from a real keyboard: the key comes up after the events queued meanwhile. Qt reports
    // a modifier key's own event with the state after it, as for real keys.
    QTest::keyPress(focused, Qt::Key_Return);
    // Five events come before the release: Return down, then the inserted Control down, M down, M
    // up and Control up.
    QTRY_COMPARE(recorder.seen.size(), 5);
    QTest::keyRelease(focused, Qt::Key_Return);
    QCOMPARE(recorder.seen, QStringList({"down Return", "down ctrl+Control", "down ctrl+M", "up ctrl+M",
                                         "up Control", "up Return"}));

    // In the memo Enter is only Enter.
    auto *memo = new QTextEdit(&f.form1());
    memo->setObjectName(QStringLiteral("RichMemo"));
    memo->show();
    memo->setFocus();
    QTRY_VERIFY(memo->hasFocus());
    KeyRecorder memoRecorder;
    memo->installEventFilter(&memoRecorder);
    QTest::keyPress(memo, Qt::Key_Return);
    // The wait gives any inserted events time to arrive, so their absence from the log means
    // something.
    QTest::qWait(20);
    QTest::keyRelease(memo, Qt::Key_Return);
    QCOMPARE(memoRecorder.seen, QStringList({"down Return", "up Return"}));
}

QM_TEST_MAIN(TestStartup)
#include "tst_startup.moc"

/*
 * Checks the text helpers directly, with no program window: Splitstring cutting a result line
 * before its address, StripHTMLTags turning markup into plain text, RemoveDuplicates dropping
 * neighbouring equal entries, and TextFiles::commonWords. Each data row gives an input and its
 * exact expected output.
 */
#include "app/TextFiles.h"
#include "app/TextHelpers.h"
#include "support/TestEnvironment.h"

using namespace TextHelpers;

class TestTextHelpers : public QObject
{
    Q_OBJECT

private slots:
    void splitsAtTheUrl_data();
    void splitsAtTheUrl();
    void stripsTags_data();
    void stripsTags();
    void removesNeighbouringDuplicates_data();
    void removesNeighbouringDuplicates();
    void commonWordsAreUpperTrimmedSorted();
};

void TestTextHelpers::splitsAtTheUrl_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("tail");

    QTest::newRow("plain") << "Fish : http://a.test/x" << "Fish : " << "http://a.test/x";
    QTest::newRow("upper-case scheme kept") << "Fish : HTTP://A.test/X" << "Fish : " << "HTTP://A.test/X";
    QTest::newRow("secure address") << "<b>Fish</b> : https://a.test/" << "<b>Fish</b> : " << "https://a.test/";
    QTest::newRow("earlier of http and https") << "see https://b.test : http://a.test" << "see " << "https://b.test : http://a.test";
    QTest::newRow("file wins wherever it stands") << "http://t : file:///tmp/x.htm" << "http://t : " << "file:///tmp/x.htm";
    QTest::newRow("marker inside the title") << "About http://x : http://a.test" << "About " << "http://x : http://a.test";
    QTest::newRow("empty slot") << "unassigned : " << "" << "";
    QTest::newRow("no marker") << "ftp://a.test" << "" << "";
}

void TestTextHelpers::splitsAtTheUrl()
{
    QFETCH(QString, line);
    QFETCH(QString, head);
    QFETCH(QString, tail);
    QCOMPARE(Splitstring(line), (SplitLine{head, tail}));
}

// Worked example: in "The <b>Foo</b> Bar" the blank before a tag is dropped, which gives "TheFoo
// Bar". Of a run of blanks and tabs only the last one is kept.
void TestTextHelpers::stripsTags_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");

    QTest::newRow("blank before a tag dropped") << "The <b>Foo</b> Bar" << "TheFoo Bar";
    QTest::newRow("runs of blanks keep the last") << "a   b" << "a b";
    QTest::newRow("tabs count as blanks") << "a\t \tb" << "a\tb";
    // Line breaks go even inside a tag, and the tag itself is removed with them.
    QTest::newRow("line breaks dropped") << "a\r\nb<br\n>c" << "abc";
    // A lone '>' is removed while the blanks on both sides of it stay.
    QTest::newRow("stray closing bracket") << "a > b" << "a  b";
    QTest::newRow("five entities") << "&quot;&apos;&gt;&lt;&amp;" << "\"'><&";
    // &amp; is decoded after the others, so "&amp;lt;" becomes "&lt;" and not "<".
    QTest::newRow("ampersand decoded last") << "&amp;lt;" << "&lt;";
    // Only the five lower-case entities are decoded, so &nbsp; and &AMP; stay as they are.
    QTest::newRow("other entities kept") << "a&nbsp;b &AMP;" << "a&nbsp;b &AMP;";
    QTest::newRow("trailing blank kept") << "a " << "a ";
    QTest::newRow("empty") << "" << "";
}

void TestTextHelpers::stripsTags()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QCOMPARE(StripHTMLTags(html), text);
}

// Only neighbours are compared, and exactly: a change of case or an extra blank keeps both
// entries.
void TestTextHelpers::removesNeighbouringDuplicates_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("result");

    QTest::newRow("runs") << QStringList{"a", "b", "b", "b", "c"} << QStringList{"a", "b", "c"};
    QTest::newRow("case differs") << QStringList{"a", "A"} << QStringList{"a", "A"};
    QTest::newRow("blanks differ") << QStringList{"a", "a "} << QStringList{"a", "a "};
    QTest::newRow("empty") << QStringList{} << QStringList{};
}

void TestTextHelpers::removesNeighbouringDuplicates()
{
    QFETCH(QStringList, list);
    QFETCH(QStringList, result);
    RemoveDuplicates(list);
    QCOMPARE(list, result);
}

// An empty line stays as an empty word and sorts before all the others.
void TestTextHelpers::commonWordsAreUpperTrimmedSorted()
{
    // Upper-casing touches A-Z only; trimming takes codes 0..32 off both ends.
    QCOMPARE(TextFiles::commonWords({"the", "And ", "\tcaf\u00e9", "", "zebra"}),
             QStringList({"", "AND", "CAF\u00e9", "THE", "ZEBRA"}));
}

QM_TEST_CORE_MAIN(TestTextHelpers)
#include "tst_texthelpers.moc"

/*
 * Tests ShapeIndicator and LedIndicator: the fill colour and its change signal, the accessible
 * name and value they report, the colour they paint, and an LED's timed blinking. Values name a
 * colour with its hex code where it has a name, and LEDs add their status and whether they blink.
 */
#include "platform/widgets/ShapeIndicator.h"
#include "support/TestEnvironment.h"

#include <QAccessible>

namespace {

// White is a new shape's fill, so setting it emits no change signal.
const QColor Red(0xFF, 0x00, 0x00);
const QColor White(0xFF, 0xFF, 0xFF);
const QColor Green(0x00, 0x80, 0x00);

// Returns a placeholder text when the widget has no accessible interface, so the comparison fails
// with a readable value.
QString a11y(QWidget *widget, QAccessible::Text text)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(text) : QStringLiteral("(no interface)");
}

} // namespace

class TestIndicators : public QObject
{
    Q_OBJECT

private slots:
    void shapeShowsItsFillColour_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("value");
        QTest::newRow("red") << Red << "red (#FF0000)";
        QTest::newRow("white") << White << "white (#FFFFFF)";
        // A colour with a name gets it before the hex code; a colour without one gets the hex code
        // alone.
        QTest::newRow("cream") << QColor(0xFF, 0xFB, 0xF0) << "cream (#FFFBF0)";
        QTest::newRow("unnamed") << QColor(0x12, 0x34, 0x56) << "#123456";
    }
    void shapeShowsItsFillColour()
    {
        QFETCH(QColor, colour);
        QFETCH(QString, value);
        ShapeIndicator shape;
        shape.setObjectName("JvShape1");
        shape.setAccessibleName("JvShape1");
        QCOMPARE(shape.brushColor(), White);
        QSignalSpy changed(&shape, &ShapeIndicator::brushColorChanged);
        shape.setBrushColor(colour);
        QCOMPARE(shape.brushColor(), colour);
        QCOMPARE(changed.count(), colour == White ? 0 : 1);

        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&shape);
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::Indicator);
        QCOMPARE(a11y(&shape, QAccessible::Name), QString("JvShape1"));
        QCOMPARE(a11y(&shape, QAccessible::Value), value);

        // What is painted is the fill colour.
        shape.resize(16, 16);
        const QImage painted = shape.grab().toImage();
        // The centre pixel of a 16 by 16 grab must be exactly the fill colour.
        QCOMPARE(painted.pixelColor(8, 8), colour);
    }

    void ledShowsItsStatusColours()
    {
        LedIndicator led;
        led.setAccessibleName("UpperBusyIndicator");
        led.setColorOn(Green);
        led.setColorOff(Red);
        led.setStatus(true);
        QCOMPARE(led.brushColor(), Green);
        // The value puts the status first, then the colour shown for it.
        QCOMPARE(a11y(&led, QAccessible::Value), QString("on, green (#008000)"));
        led.setStatus(false);
        QCOMPARE(led.brushColor(), Red);
        QCOMPARE(a11y(&led, QAccessible::Value), QString("off, red (#FF0000)"));
        led.setColorOff(White); // a new colour shows at once for the status it belongs to
        QCOMPARE(led.brushColor(), White);
        QCOMPARE(a11y(&led, QAccessible::Name), QString("UpperBusyIndicator"));
    }

    void activeLedBlinksByItself()
    {
        LedIndicator led;
        led.setColorOn(Green);
        led.setColorOff(Red);
        led.setInterval(100);
        QCOMPARE(led.interval(), 100);
        QVERIFY(!led.isActive());

        QSignalSpy changed(&led, &ShapeIndicator::brushColorChanged);
        led.setActive(true);
        QVERIFY(a11y(&led, QAccessible::Value).endsWith(", blinking"));
        // At a 100 ms interval, three changes should come well within 2 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() >= 3, 2000);
        const QColor first = changed.at(0).at(0).value<QColor>();
        const QColor second = changed.at(1).at(0).value<QColor>();
        // Successive changes alternate between the on and off colours.
        QVERIFY(first != second);
        QVERIFY(first == Green || first == Red);
        QVERIFY(second == Green || second == Red);

        led.setActive(false);
        const bool lastStatus = led.status();
        const int seen = changed.count();
        // 350 ms is more than three intervals, long enough to show blinking has stopped.
        QTest::qWait(350);
        QCOMPARE(changed.count(), seen); // stopped, at the colour of its last status
        QCOMPARE(led.status(), lastStatus);
        QCOMPARE(led.brushColor(), lastStatus ? Green : Red);
        QVERIFY(!a11y(&led, QAccessible::Value).contains("blinking"));
    }
};

QM_TEST_MAIN(TestIndicators)
#include "tst_indicators.moc"

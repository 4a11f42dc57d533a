/*
 * Draws a round indicator filled with a brush colour and gives assistive technology that colour as
 * its value, announcing each change. LedIndicator chooses the brush from its on and off colours by
 * status, and a QTimer flips the status each interval to make it blink. The accessibility factory
 * is installed on the first construction; Qt looks factories up by each class name along the
 * meta-object chain, so subclasses get it too, and the value it reads is stateText().
 */
#include "platform/widgets/ShapeIndicator.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QTimer>

namespace {

// Names for the colours the program paints its indicators with, so a screen reader says
// "red" rather than only a number.
QString colourText(const QColor &color)
{
    static const QList<QPair<QRgb, const char *>> names = {
        {0xFF0000, "red"},  {0xFFFFFF, "white"}, {0x008000, "green"}, {0xFFFBF0, "cream"},
        {0x00FF00, "lime"}, {0x000000, "black"}, {0x808080, "grey"},
    };
    const QString hex = color.name(QColor::HexRgb).toUpper();
    // Alpha is masked off, so a translucent red still matches. A listed colour reads as "red
    // (#FF0000)"; any other colour reads only as its hex form.
    const QRgb rgb = color.rgb() & 0xFFFFFF;
    for (const auto &[value, name] : names)
        if (value == rgb)
            return QStringLiteral("%1 (%2)").arg(QLatin1String(name), hex);
    return hex;
}

class ShapeIndicatorAccessible : public QAccessibleWidget
{
public:
    explicit ShapeIndicatorAccessible(ShapeIndicator *shape)
        : QAccessibleWidget(shape, QAccessible::Indicator)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return static_cast<ShapeIndicator *>(widget())->stateText();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *shapeIndicatorFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("ShapeIndicator") && object && object->isWidgetType())
        return new ShapeIndicatorAccessible(static_cast<ShapeIndicator *>(object));
    return nullptr;
}

} // namespace

ShapeIndicator::ShapeIndicator(QWidget *parent) : QWidget(parent)
{
    // Runs once per process, on the first indicator built, so the factory is never installed
    // twice.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(shapeIndicatorFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ShapeIndicator::setBrushColor(const QColor &color)
{
    // Setting the current colour again causes no repaint, announcement or signal.
    if (color == m_brush)
        return;
    m_brush = color;
    update();
    announceState();
    emit brushColorChanged(color);
}

void ShapeIndicator::announceState()
{
    // Skipped while no assistive technology is listening, so stateText is not built for nothing.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, stateText());
        QAccessible::updateAccessibility(&changed);
    }
}

QString ShapeIndicator::stateText() const
{
    return colourText(m_brush);
}

QSize ShapeIndicator::sizeHint() const
{
    return {16, 16};
}

void ShapeIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(m_brush);
    // Taking two pixels off the shorter side leaves room for the 1-pixel outline: a 16×16 widget
    // gets a 14-pixel circle centred in it.
    const int side = qMin(width(), height()) - 2;
    painter.drawEllipse(QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side));
}

LedIndicator::LedIndicator(QWidget *parent) : ShapeIndicator(parent), m_blink(new QTimer(this))
{
    m_blink->setInterval(1000);
    // Each tick flips the status, so the default 1000 ms gives one second on and one second off.
    connect(m_blink, &QTimer::timeout, this, [this] { setStatus(!m_status); });
    showStatus();
}

void LedIndicator::setColorOn(const QColor &color)
{
    m_on = color;
    showStatus();
}

void LedIndicator::setColorOff(const QColor &color)
{
    m_off = color;
    showStatus();
}

void LedIndicator::setStatus(bool on)
{
    m_status = on;
    showStatus();
}

bool LedIndicator::isActive() const
{
    return m_blink->isActive();
}

void LedIndicator::setActive(bool active)
{
    if (active == isActive())
        return;
    // Stopping leaves the status where it is, so the LED may stay lit.
    if (active)
        m_blink->start();
    else
        m_blink->stop();
    announceState(); // the value read out says whether it blinks
}

int LedIndicator::interval() const
{
    return m_blink->interval();
}

void LedIndicator::setInterval(int milliseconds)
{
    m_blink->setInterval(milliseconds);
}

QString LedIndicator::stateText() const
{
    // For example "on, red (#FF0000), blinking"; the suffix is empty while the timer is stopped.
    return QStringLiteral("%1, %2%3")
        .arg(m_status ? QStringLiteral("on") : QStringLiteral("off"), ShapeIndicator::stateText(),
             isActive() ? QStringLiteral(", blinking") : QString());
}

void LedIndicator::showStatus()
{
    // Goes through setBrushColor, so changing the colour of the state not shown, or blinking with
    // equal on and off colours, announces nothing.
    setBrushColor(m_status ? m_on : m_off);
}

#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

// A small filled circle whose colour carries meaning (the busy dots). Assistive technology
// reads it as an indicator: its name is the control name, its value the colour shown.
class ShapeIndicator : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor brushColor READ brushColor WRITE setBrushColor NOTIFY brushColorChanged)
public:
    explicit ShapeIndicator(QWidget *parent = nullptr);

    QColor brushColor() const { return m_brush; }
    void setBrushColor(const QColor &color);

    // What assistive technology reads as the value, e.g. "red (#FF0000)".
    virtual QString stateText() const;
    QSize sizeHint() const override;

signals:
    void brushColorChanged(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;
    // Tells assistive technology that stateText() changed.
    void announceState();

private:
    QColor m_brush{Qt::white};
};

// A lamp with an on and an off colour. While active it blinks by itself, switching its status
// every interval; made inactive it stays at the colour of its last status.
class LedIndicator : public ShapeIndicator
{
    Q_OBJECT
public:
    explicit LedIndicator(QWidget *parent = nullptr);

    QColor colorOn() const { return m_on; }
    QColor colorOff() const { return m_off; }
    void setColorOn(const QColor &color);
    void setColorOff(const QColor &color);
    bool status() const { return m_status; }
    void setStatus(bool on);
    bool isActive() const;
    void setActive(bool active);
    int interval() const;
    void setInterval(int milliseconds);

    QString stateText() const override;

private:
    void showStatus();

    QColor m_on{0x00, 0x80, 0x00};
    QColor m_off{0xFF, 0x00, 0x00};
    bool m_status = true;
    QTimer *m_blink = nullptr;
};

#pragma once

// A small flat-faced button that never takes the focus, drawn as a tool-button panel (which a
// skin style may draw from the section its "SkinSection" property names) with its glyph on top.

#include <QAbstractButton>
#include <QPixmap>

#include <functional>

class TsSpeedButton : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(QString SkinSection READ SkinSection WRITE setSkinSection)
    Q_PROPERTY(QPixmap Glyph READ Glyph WRITE setGlyph)
public:
    explicit TsSpeedButton(QWidget *parent = nullptr);

    const QString &SkinSection() const { return m_skinSection; }
    void setSkinSection(const QString &section);
    const QPixmap &Glyph() const { return m_glyph; }
    void setGlyph(const QPixmap &glyph);

    QSize sizeHint() const override;

    // OnClick(sender): the button was clicked.
    std::function<void(QObject *)> OnClick;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_skinSection;
    QPixmap m_glyph;
};

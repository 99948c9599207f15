#pragma once

#include "skindata.h"

#include <QPointer>
#include <QWidget>

#include <memory>

// The shadow behind the caption title (an internal skin item's Shadow1 settings).
struct SkinTitleShadow
{
    QColor color = Qt::black;
    int offset = 0;       // pixels; 0 draws no shadow
    int transparency = 0; // percent
};

// The gold frame behind a skinned form: the FORM section's Image sliced over the whole form.
// It sits below the form's other children.
class SkinFormFrame : public QWidget
{
    Q_OBJECT

public:
    SkinFormFrame(std::shared_ptr<const SkinData> skin, QWidget *form);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<const SkinData> m_skin;
};

// The caption bar that replaces the window manager's: the CAPTION image, the form's title and
// no buttons. Dragging it moves the window.
class SkinCaptionBar : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)

public:
    SkinCaptionBar(std::shared_ptr<const SkinData> skin, const SkinTitleShadow &shadow, QWidget *form);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    // How wide the bar must be to show its title whole.
    int titleWidth() const;

signals:
    void titleChanged(const QString &title);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::shared_ptr<const SkinData> m_skin;
    SkinTitleShadow m_shadow;
    QString m_title;
    bool m_manualMove = false;
    QPoint m_grabOffset; // cursor position relative to the window's top-left corner
};

// Turns form into a frameless window with the frame and the caption bar around clientArea:
// clientArea keeps its size (only widened where the caption's title needs more room), the form's
// fixed size grows to frame + caption + client, and the caption follows form->windowTitle().
void decorateSkinnedForm(QWidget *form, QWidget *clientArea, const std::shared_ptr<const SkinData> &skin,
                         const SkinTitleShadow &shadow);

// The same for a dialog, in the skin the application's style draws with, when that style is a
// SkinStyle that skins dialogs; returns whether it did. Needs no skin manager: the style stays
// in force after the window that loaded it has gone (the fatal start-up box comes then).
bool decorateSkinnedDialog(QWidget *dialog, QWidget *clientArea);

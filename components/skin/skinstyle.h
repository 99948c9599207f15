#pragma once

#include "skindata.h"
#include "skinnedform.h"
#include "skinsections.h"

#include <QFont>
#include <QProxyStyle>

#include <map>
#include <memory>

// What the style skins, and the sections it takes menus from (TsSkinManager's SkinningRules
// and MenuSupport).
struct SkinStyleOptions
{
    bool dialogs = true;  // windows that are QDialogs (message boxes) get the skin
    bool controls = true; // buttons, lists, edits, scroll bars and menus are drawn from the skin
    QString icoLineSection = SkinSections::IcoLine;
    SkinTitleShadow titleShadow; // behind the caption title of skinned dialogs
};

// Draws the program's widgets from a loaded skin on top of Fusion, the way Qt's
// NorwegianWood example does: the skin's colours go into the palette, the skin's images are
// drawn in drawPrimitive / drawControl / drawComplexControl, everything else is Fusion's.
class SkinStyle : public QProxyStyle
{
    Q_OBJECT

public:
    explicit SkinStyle(std::shared_ptr<const SkinData> skin, SkinStyleOptions options = {});

    const std::shared_ptr<const SkinData> &skin() const { return m_skin; }
    const SkinStyleOptions &options() const { return m_options; }

    QPalette standardPalette() const override;
    // The palette for widgets of one section ("LISTBOX", "EDIT"): the standard one with that
    // section's Color / FontColor / SelectionColor / SelectionFontColor.
    QPalette sectionPalette(const QString &section) const;

    void polish(QPalette &palette) override;
    void polish(QWidget *widget) override;
    void unpolish(QWidget *widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;

private:
    bool skins(const QWidget *widget) const;
    QString frameSection(const QWidget *widget) const;
    bool drawScrollBar(const QStyleOptionComplex *option, QPainter *painter) const;
    QImage scrollBarImage(const QString &key, SkinState state, bool horizontal) const;
    bool drawMenuItem(const QStyleOption *option, QPainter *painter, const QWidget *widget) const;

    std::shared_ptr<const SkinData> m_skin;
    SkinStyleOptions m_options;
    mutable std::map<QString, QImage> m_transposed; // horizontal scroll bar images, built on first use
};

#pragma once

#include "skindata.h"
#include "skinnedform.h"
#include "skinsections.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPalette>

#include <memory>

class QWidget;

// A skin compiled into the program.
struct TsInternalSkin
{
    Q_GADGET
    Q_PROPERTY(QString Name MEMBER Name)
    Q_PROPERTY(QColor Shadow1Color MEMBER Shadow1Color)
    Q_PROPERTY(int Shadow1Offset MEMBER Shadow1Offset)
    Q_PROPERTY(int Shadow1Transparency MEMBER Shadow1Transparency)
    Q_PROPERTY(QByteArray Data MEMBER Data)

public:
    QString Name;
    QColor Shadow1Color = Qt::black; // the caption title's shadow
    int Shadow1Offset = 0;           // pixels; 0 = no shadow
    int Shadow1Transparency = 0;     // percent
    QByteArray Data;                 // a packed skin (ZIP archive)
    // The same skin held decoded by the program, used in place of unpacking Data when given.
    std::shared_ptr<const SkinData> (*Decoded)() = nullptr;
};

// How menus are skinned: the section of the icon column and the font of a menu's extra line.
struct TsMenuSupport
{
    Q_GADGET
    Q_PROPERTY(QString IcoLineSkin MEMBER IcoLineSkin)
    Q_PROPERTY(QFont ExtraLineFont MEMBER ExtraLineFont)
    Q_PROPERTY(QPalette::ColorRole ExtraLineFontColorRole MEMBER ExtraLineFontColorRole)

public:
    TsMenuSupport();
    QString IcoLineSkin = SkinSections::IcoLine;
    QFont ExtraLineFont;
    QPalette::ColorRole ExtraLineFontColorRole = QPalette::WindowText;
};

// Chooses the program's skin, loads it and applies it to the whole application through
// SkinStyle and its palette. Set SkinDirectory and InternalSkins first: assigning SkinName
// picks the skin, in this order:
//   <SkinDirectory>/<SkinName>.asz, <SkinDirectory>/<SkinName>/Options.dat, the internal skin
//   called SkinName, the first internal skin (whose name SkinName then takes);
// an unreadable candidate is passed over. With none left, Active turns off.
class TsSkinManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString SkinDirectory READ skinDirectory WRITE setSkinDirectory)
    Q_PROPERTY(QString SkinName READ skinName WRITE setSkinName NOTIFY skinChanged)
    Q_PROPERTY(QList<TsInternalSkin> InternalSkins READ internalSkins WRITE setInternalSkins)
    Q_PROPERTY(bool Active READ isActive WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(SkinningRules SkinningRules READ skinningRules WRITE setSkinningRules)
    Q_PROPERTY(TsMenuSupport MenuSupport READ menuSupport WRITE setMenuSupport)

public:
    enum SkinningRule {
        StdForms = 0x1,   // the main form gets the skin's frame and caption (skinForm)
        StdDialogs = 0x2, // message boxes and other dialogs
        Controls = 0x4,   // standard and third-party controls
    };
    Q_DECLARE_FLAGS(SkinningRules, SkinningRule)
    Q_FLAG(SkinningRules)

    // Where the skin in use came from.
    enum class Source { None, Archive, Folder, Internal };
    Q_ENUM(Source)

    explicit TsSkinManager(QObject *parent = nullptr);
    ~TsSkinManager() override;

    QString skinDirectory() const { return m_skinDirectory; }
    void setSkinDirectory(const QString &directory);
    QString skinName() const { return m_skinName; }
    void setSkinName(const QString &name);
    QList<TsInternalSkin> internalSkins() const { return m_internalSkins; }
    void setInternalSkins(const QList<TsInternalSkin> &skins);
    bool isActive() const { return m_active; }
    void setActive(bool active);
    SkinningRules skinningRules() const { return m_rules; }
    void setSkinningRules(SkinningRules rules);
    TsMenuSupport menuSupport() const { return m_menuSupport; }
    void setMenuSupport(const TsMenuSupport &support);

    // The loaded skin (nullptr before SkinName is assigned or when none could be loaded).
    std::shared_ptr<const SkinData> skin() const { return m_skin; }
    Source source() const { return m_source; }

    // Applies the chosen skin to the application once more (after the main window exists).
    Q_INVOKABLE void Loaded();

    // Makes form (a top-level widget whose only child is clientArea, the controls at absolute
    // positions) a frameless window with the skin's frame and caption bar around clientArea.
    // Does nothing while skinning is inactive or StdForms is not among the rules.
    void skinForm(QWidget *form, QWidget *clientArea) const;

signals:
    void skinChanged(const QString &name);
    void activeChanged(bool active);

private:
    void chooseSkin();
    bool loadArchive();
    bool loadFolder();
    bool loadInternal();
    void apply();
    void restoreStandardLook();
    SkinTitleShadow titleShadow() const;

    QString m_skinDirectory;
    QString m_skinName;
    QList<TsInternalSkin> m_internalSkins;
    bool m_active = true;
    SkinningRules m_rules = SkinningRules(StdForms | StdDialogs | Controls);
    TsMenuSupport m_menuSupport;
    std::shared_ptr<const SkinData> m_skin;
    Source m_source = Source::None;
    TsInternalSkin m_internalInUse; // its Shadow1 settings draw the caption title's shadow
    bool m_applied = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TsSkinManager::SkinningRules)
Q_DECLARE_METATYPE(TsInternalSkin)
Q_DECLARE_METATYPE(TsMenuSupport)

#include "tsskinmanager.h"

#include "skinarchive.h"
#include "skinfile.h"
#include "skinnedform.h"
#include "skinstyle.h"
#include "skinsections.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStyleFactory>

#include <memory>

Q_LOGGING_CATEGORY(lcSkin, "skin")

TsMenuSupport::TsMenuSupport()
{
    ExtraLineFont.setFamily(QStringLiteral("MS Sans Serif"));
    ExtraLineFont.setPixelSize(11);
    ExtraLineFont.setWeight(QFont::Normal);
    ExtraLineFont.setItalic(false);
}

TsSkinManager::TsSkinManager(QObject *parent)
    : QObject(parent)
{}

TsSkinManager::~TsSkinManager() = default;

void TsSkinManager::setSkinDirectory(const QString &directory)
{
    m_skinDirectory = directory;
}

void TsSkinManager::setInternalSkins(const QList<TsInternalSkin> &skins)
{
    m_internalSkins = skins;
}

void TsSkinManager::setSkinName(const QString &name)
{
    m_skinName = name;
    chooseSkin();
    emit skinChanged(m_skinName);
}

void TsSkinManager::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    if (!m_skin) {
        // Nothing loaded yet: the value only says whether to apply the skin once it is.
    } else if (m_active) {
        apply();
    } else {
        restoreStandardLook();
    }
    emit activeChanged(m_active);
}

void TsSkinManager::setSkinningRules(SkinningRules rules)
{
    m_rules = rules;
    if (m_applied)
        apply();
}

void TsSkinManager::setMenuSupport(const TsMenuSupport &support)
{
    m_menuSupport = support;
    if (m_applied)
        apply();
}

// The skin named, tried as the archive in the skin folder, then as a folder there, then among the
// skins carried inside the program; the first that loads is the one. Without any, the standard look.
void TsSkinManager::chooseSkin()
{
    m_skin.reset();
    m_source = Source::None;
    m_internalInUse = {};
    if (!loadArchive() && !loadFolder() && !loadInternal()) {
        qCWarning(lcSkin) << "no usable skin named" << m_skinName << "- using the standard look";
        restoreStandardLook();
        if (m_active) {
            m_active = false;
            emit activeChanged(false);
        }
        return;
    }
    if (m_active)
        apply();
}

bool TsSkinManager::loadArchive()
{
    if (m_skinDirectory.isEmpty() || m_skinName.isEmpty())
        return false;
    const QString archivePath = QDir(m_skinDirectory).filePath(m_skinName + QStringLiteral(".asz"));
    // Whatever stands under the archive's name is tried: a device, a pipe or a folder is an
    // unusable archive, passed over with a warning.
    if (const QFileInfo archiveInfo(archivePath); !archiveInfo.exists() && !archiveInfo.isSymLink())
        return false;
    QString error;
    if (const auto archive = readSkinFile(archivePath, SkinArchive::MaxArchiveSize, &error))
        m_skin = SkinData::fromArchive(*archive, &error);
    if (!m_skin) {
        qCWarning(lcSkin) << "skipping skin archive" << archivePath << ':' << error;
        return false;
    }
    m_source = Source::Archive;
    return true;
}

bool TsSkinManager::loadFolder()
{
    if (m_skinDirectory.isEmpty() || m_skinName.isEmpty())
        return false;
    const QString folder = QDir(m_skinDirectory).filePath(m_skinName);
    // The folder's file names may be in any case (skins made on Windows), so the folder is
    // tried whenever it exists; one without an Options.dat fails like an absent one.
    if (!QFileInfo(folder).isDir())
        return false;
    QString error;
    m_skin = SkinData::fromFolder(folder, &error);
    if (!m_skin) {
        qCWarning(lcSkin) << "skipping skin folder" << folder << ':' << error;
        return false;
    }
    m_source = Source::Folder;
    return true;
}

bool TsSkinManager::loadInternal()
{
    const auto tryInternal = [&](int index) {
        QString error;
        const TsInternalSkin &internal = m_internalSkins.at(index);
        m_skin = internal.Decoded ? internal.Decoded() : nullptr;
        if (!m_skin)
            m_skin = SkinData::fromArchive(internal.Data, &error);
        if (!m_skin) {
            qCWarning(lcSkin) << "skipping internal skin" << m_internalSkins.at(index).Name << ':' << error;
            return false;
        }
        m_source = Source::Internal;
        m_internalInUse = m_internalSkins.at(index);
        m_internalInUse.Data.clear();
        return true;
    };
    // The one of that name first, then the others in turn, the skin then taking its name.
    int byName = -1;
    for (int i = 0; i < m_internalSkins.size() && byName < 0; ++i)
        if (m_internalSkins.at(i).Name == m_skinName)
            byName = i;
    if (byName >= 0 && tryInternal(byName))
        return true;
    for (int i = 0; i < m_internalSkins.size(); ++i) {
        if (i != byName && tryInternal(i)) {
            m_skinName = m_internalSkins.at(i).Name;
            return true;
        }
    }
    return false;
}

namespace {

// Puts a style in force with its palettes: the window's, the lists' and the text fields'.
void putInForce(QStyle *style, const QPalette &window, const QPalette &list, const QPalette &edit)
{
    QApplication::setStyle(style); // the application owns its style
    QApplication::setPalette(window);
    QApplication::setPalette(list, "QAbstractItemView");
    for (const char *editClass : {"QPlainTextEdit", "QTextEdit", "QLineEdit", "QAbstractSpinBox"})
        QApplication::setPalette(edit, editClass);
}

} // namespace

void TsSkinManager::apply()
{
    if (!m_skin || !m_active || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    SkinStyleOptions options;
    options.dialogs = m_rules.testFlag(StdDialogs);
    options.controls = m_rules.testFlag(Controls);
    options.icoLineSection = m_menuSupport.IcoLineSkin;
    options.titleShadow = titleShadow();
    auto style = std::make_unique<SkinStyle>(m_skin, options);
    const QPalette palette = style->standardPalette();
    const QPalette list = style->sectionPalette(SkinSections::ListBox);
    const QPalette edit = style->sectionPalette(SkinSections::Edit);
    putInForce(style.release(), palette, list, edit);
    m_applied = true;
}

void TsSkinManager::restoreStandardLook()
{
    if (!m_applied || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    QStyle *standard = QStyleFactory::create(QStringLiteral("Fusion"));
    const QPalette palette = standard->standardPalette();
    putInForce(standard, palette, palette, palette);
    m_applied = false;
}

void TsSkinManager::Loaded()
{
    apply();
}

SkinTitleShadow TsSkinManager::titleShadow() const
{
    if (m_source != Source::Internal)
        return {};
    return {m_internalInUse.Shadow1Color, m_internalInUse.Shadow1Offset, m_internalInUse.Shadow1Transparency};
}

void TsSkinManager::skinForm(QWidget *form, QWidget *clientArea) const
{
    if (!m_active || !m_skin || !m_rules.testFlag(StdForms) || !form)
        return;
    decorateSkinnedForm(form, clientArea, m_skin, titleShadow());
}

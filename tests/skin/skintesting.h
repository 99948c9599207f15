#pragma once

// Helpers shared by the tests that look at what the style draws.

#include "skinfixture.h"
#include "skin/tsskinmanager.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace Fixture {

// A skin manager that loaded skin from an archive in dir and applied it to the application.
inline std::unique_ptr<TsSkinManager>
applySkin(const FlatSkin &skin, const QTemporaryDir &dir,
          TsSkinManager::SkinningRules rules = TsSkinManager::SkinningRules(TsSkinManager::StdForms
                                                                            | TsSkinManager::StdDialogs
                                                                            | TsSkinManager::Controls))
{
    auto manager = std::make_unique<TsSkinManager>();
    if (!writeZip(QDir(dir.path()).filePath(QStringLiteral("Golden.asz")), members(skin.files())))
        return nullptr;
    manager->setSkinningRules(rules);
    manager->setSkinDirectory(dir.path());
    manager->setSkinName(QStringLiteral("Golden"));
    manager->Loaded();
    return manager->source() == TsSkinManager::Source::Archive ? std::move(manager) : nullptr;
}

// The colour at point p of child as the whole window shows it (grabbing the child alone would
// paint its own background even where the window does not).
inline QColor colorAt(const QImage &windowImage, const QWidget *child, const QPoint &p)
{
    return windowImage.pixelColor(child->mapTo(child->window(), p));
}

} // namespace Fixture

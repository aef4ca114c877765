#pragma once

#include <QString>

// Showing files to the user in the desktop's file manager.
namespace FileManager {

// Shows `path` selected in the file manager (org.freedesktop.FileManager1.ShowItems on the session
// bus); where no file manager answers, opens the folder that holds it. Never blocks.
void showItem(const QString& path);

// Opens `folder` itself in the file manager (org.freedesktop.FileManager1.ShowFolders), else with
// the desktop's default handler for folders. Never blocks.
void showFolder(const QString& folder);

} // namespace FileManager

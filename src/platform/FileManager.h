#pragma once

#include <QString>

// Showing files to the user in the desktop's file manager.
namespace FileManager {

// Shows `path` selected in the file manager (org.freedesktop.FileManager1.ShowItems on the session
// bus); where no file manager answers, opens the folder that holds it. Never blocks.
void showItem(const QString& path);

} // namespace FileManager

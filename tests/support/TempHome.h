#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <map>

// Points HOME and the XDG folders at a fresh temporary folder for the life of the object, and
// puts the previous values back afterwards.
class TempHome {
public:
    TempHome() {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            saved_[name] = qgetenv(name);
        }
        qputenv("HOME", dir_.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir_.path() + "/.config").toUtf8());
        qputenv("XDG_DATA_HOME", (dir_.path() + "/.local/share").toUtf8());
        qputenv("XDG_CACHE_HOME", (dir_.path() + "/.cache").toUtf8());
    }
    ~TempHome() {
        for (const auto& [name, value] : saved_) {
            qputenv(name.c_str(), value);
        }
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    std::map<std::string, QByteArray> saved_;
};

#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

// Stands in for the browser: the desktop hands http and https links to it
// (QDesktopServices::setUrlHandler).
class LinkOpener : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

// Stands in for the desktop's file manager on a private session bus and records ShowItems.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList shown;

public slots:
    void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};

#pragma once
// Makes a database file and its folder read-only for the lifetime of the
// guard. Root ignores file modes, so a root test process also takes the
// effective uid of "nobody" meanwhile; a connection opened in that time stays
// read-only after the guard is gone.
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdlib>

#ifndef _WIN32
#include <sys/types.h>
#include <unistd.h>
#endif

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString &path)
        : _path(path), _folder(QFileInfo(path).absolutePath()),
          _file_modes(QFile::permissions(path)), _folder_modes(QFile::permissions(_folder))
    {
        const auto read_exec = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                               | QFile::ReadOther | QFile::ExeOther;
        QFile::setPermissions(_path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        QFile::setPermissions(_folder, read_exec);
#ifndef _WIN32
        if (geteuid() == 0 && seteuid(NOBODY) == 0)
            _dropped = true;
#endif
    }
    ~ReadOnlyFile()
    {
#ifndef _WIN32
        if (_dropped && seteuid(0) != 0)
            std::abort();
#endif
        QFile::setPermissions(_folder, _folder_modes);
        QFile::setPermissions(_path, _file_modes);
    }
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    // Whether writing the file is really refused now.
    bool effective() const
    {
        QFile probe(_path);
        return !probe.open(QIODevice::ReadWrite);
    }

private:
#ifndef _WIN32
    static constexpr uid_t NOBODY = 65534;
#endif
    QString _path;
    QString _folder;
    QFile::Permissions _file_modes;
    QFile::Permissions _folder_modes;
    bool _dropped = false;
};

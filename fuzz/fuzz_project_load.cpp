// libFuzzer target: a project file's bytes through every check of loading
// and through building the items, as opening a file from someone else does.
// Anything but a clean result or a ProjectFileError is a finding.
#include "project/project_file.h"
#include "utils/exceptions.h"

#include <QApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(*argc, *argv); // text items need the application's font
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        const ProjectData project =
            parse_project(std::string_view(reinterpret_cast<const char *>(data), size), QStringLiteral("fuzz.lumlog"));
        const std::vector<ItemPtr> items = _build_items(project);
        for (const ItemPtr &item : items)
            (void)item->boundingRect();
    } catch (const ProjectFileError &) {
    }
    return 0;
}

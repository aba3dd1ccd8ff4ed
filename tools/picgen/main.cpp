// lumiro-picgen: draws every picture resource of the wizard and writes them as files.
//   lumiro-picgen OUTPUT_DIR [--preview PREVIEW_DIR]
//   lumiro-picgen --desktop-icons DIR NAME    the program's icon for the desktop (DIR/NxN/apps/NAME.png)
// The same source gives the same bytes: nothing depends on the time or on chance. Files that
// already hold the right bytes are left untouched.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/picgen/contact_sheet.h"
#include "tools/picgen/desktop_icons.h"
#include "tools/picgen/image_files.h"
#include "tools/picgen/pictures.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: lumiro-picgen OUTPUT_DIR [--preview PREVIEW_DIR]\n"
                         "       lumiro-picgen --desktop-icons DIR NAME\n");
    return 2;
}

bool MakeDirectory(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return !ec;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--desktop-icons") == 0) {
        std::string error;
        if (lumiro::picgen::WriteDesktopIcons(argv[2], argv[3], &error)) return 0;
        std::fprintf(stderr, "lumiro-picgen: %s\n", error.c_str());
        return 1;
    }
    if (argc != 2 && argc != 4) return Usage();
    const std::string out_dir = argv[1];
    std::string preview_dir;
    if (argc == 4) {
        if (std::strcmp(argv[2], "--preview") != 0) return Usage();
        preview_dir = argv[3];
    }

    std::vector<lumiro::picgen::Picture> pictures;
    std::string error;
    lumiro::picgen::AddPageBitmaps(&pictures);
    lumiro::picgen::AddIcons(&pictures);
    if (!lumiro::picgen::AddAnimations(&pictures, &error)) {
        std::fprintf(stderr, "lumiro-picgen: %s\n", error.c_str());
        return 1;
    }

    if (!MakeDirectory(out_dir)) {
        std::fprintf(stderr, "lumiro-picgen: cannot make %s\n", out_dir.c_str());
        return 1;
    }
    for (const auto& p : pictures) {
        if (!lumiro::picgen::WriteFileIfChanged(out_dir + "/" + p.file_name, p.bytes, &error)) {
            std::fprintf(stderr, "lumiro-picgen: %s\n", error.c_str());
            return 1;
        }
    }
    if (!preview_dir.empty()) {
        if (!MakeDirectory(preview_dir) || !lumiro::picgen::WritePreview(pictures, preview_dir, &error)) {
            std::fprintf(stderr, "lumiro-picgen: preview: %s\n", error.empty() ? preview_dir.c_str() : error.c_str());
            return 1;
        }
    }
    return 0;
}

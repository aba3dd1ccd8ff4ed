// The resource manifest: a readable list of the resources one program embeds, and the resource
// entries built from it (bitmaps without their file header, icon files split into an icon group
// and its images, texts for the string table).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumiro::res {

// Numbered types as the Win32 resource calls know them; a custom type (for example "GIF") is named.
inline constexpr std::uint16_t RES_TYPE_BITMAP = 2;
inline constexpr std::uint16_t RES_TYPE_ICON = 3;
inline constexpr std::uint16_t RES_TYPE_DIALOG = 5;
inline constexpr std::uint16_t RES_TYPE_RCDATA = 10;
inline constexpr std::uint16_t RES_TYPE_GROUP_ICON = 14;

// A resource's type or name: a number, or an upper-case name (names compare without case).
struct ResourceKey {
    std::uint16_t number = 0;
    std::string name;  // empty when numbered; UTF-8
    bool operator==(const ResourceKey&) const = default;
};

// One line of the manifest, as written.
struct ManifestLine {
    int line = 0;
    ResourceKey id;
    std::string type_word;  // BITMAP, ICON, DIALOG, STRING, RCDATA or a custom type's name
    std::string path;       // resolved against the manifest's folder; empty for STRING
    std::string text;       // STRING only, UTF-8, escapes already resolved
};

struct ManifestError {
    int line = 0;
    std::string message;
};

// Parses the manifest text. Lines are "ID TYPE FILE" or "ID STRING \"text\""; '#' starts a comment
// line. Returns false with the first error; duplicates of (type, id) and bad ids are errors.
bool ParseManifest(const std::string& text, const std::string& base_dir, std::vector<ManifestLine>* out,
                   ManifestError* error);

// A resource as it is embedded.
struct BuiltResource {
    ResourceKey type;
    ResourceKey id;
    std::vector<std::uint8_t> data;
};
struct BuiltString {
    std::uint16_t id = 0;
    std::u32string text;
};

// Turns the manifest's lines into embedded resources, reading each file. Icon images get the
// numbers from 1 upwards, in manifest order. False with a message naming the line on failure.
bool BuildResources(const std::vector<ManifestLine>& lines, std::vector<BuiltResource>* resources,
                    std::vector<BuiltString>* strings, ManifestError* error);

// The conversions BuildResources applies, usable on bytes already in memory.
// A .bmp file becomes a packed device-independent bitmap (the 14-byte file header dropped).
bool BitmapFileToResource(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>* out,
                          std::string* error);
// An .ico file becomes one icon group (directory entries naming image ids) and its images.
bool SplitIconFile(const std::vector<std::uint8_t>& file, std::uint16_t first_image_id,
                   std::vector<std::uint8_t>* group, std::vector<std::vector<std::uint8_t>>* images,
                   std::string* error);

}  // namespace lumiro::res

// Palette files: the working palette kept between runs, and palettes saved under a name.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/Form_Zephalin.h"
#include "common/Module_Common.h"
#include "palette/name_order.h"
#include "palette/palette_name.h"
#include "platform/text.h"

namespace zephalin {

namespace {

constexpr std::string_view kSection = "ColorPalette";
constexpr std::string_view kPrefix = platform::kSavedPalettePrefix;
constexpr std::string_view kExtension = platform::kPaletteExtension;

std::string slot_key(int slot) {
    return "Palette" + std::to_string(slot);
}

std::string saved_file(std::string_view name) {
    std::string file(kPrefix);
    file += name;
    file += kExtension;
    return file;
}

}  // namespace

// File names disregard letter case on Windows; on Linux too for the program's own files, so
// that both products treat a folder of palettes alike.
std::string Form_Zephalin::existing_spelling(std::string_view file) {
    std::string path = platform_.program_directory();
    path += platform_.path_separator();
    path += file;
    if (platform_.file_exists(path)) return std::string(file);
    // The listing takes wildcards; only a name equal but for letter case may stand in.
    for (std::string& found : platform_.list_files(platform_.program_directory(), file)) {
        if (text::equal_ascii_folded(found, file)) return std::move(found);
    }
    return std::string(file);
}

void Form_Zephalin::Load_Palette(std::string_view file) {
    const std::string name = existing_spelling(file);
    std::vector<std::string> keys;
    for (const auto& swatch : Label_Palette) keys.push_back(slot_key(swatch.Index));
    // One read: a file replaced meanwhile never gives swatches half of one state, half another.
    const std::vector<std::string> values =
        Module_Common::Read_Ini(platform_, kSection, keys, name, 1024);
    auto value_of = values.begin();
    for (auto& swatch : Label_Palette) {
        const std::string& value = *value_of++;
        if (const std::optional<forms::Color> color = parse_stored_color(value)) {
            swatch.BackColor = *color;
            swatch.Caption = std::string();
        } else {
            swatch.BackColor = forms::kWhite;
            swatch.Caption = std::string(kEmptySlot);
        }
    }
}

bool Form_Zephalin::Save_Palette(std::string_view file) {
    const std::string name = existing_spelling(file);
    std::vector<std::pair<std::string, std::string>> slots;  // key, value
    for (auto& swatch : Label_Palette) {
        slots.emplace_back(slot_key(swatch.Index), swatch.Caption == kEmptySlot
                                                       ? std::string(kEmptySlot)
                                                       : std::to_string(swatch.BackColor.get()));
    }
    std::vector<platform::ProfileEntry> entries;
    entries.reserve(slots.size());
    for (const auto& [key, value] : slots) entries.push_back({kSection, key, value});
    // One replacement of the file: a refused save writes nothing, and the caller keeps the
    // swatches, so nothing is lost.
    return Module_Common::Write_Ini(platform_, entries, name);
}

void Form_Zephalin::Refresh_Palette_List() {
    std::string pattern(kPrefix);
    pattern += '*';
    pattern += kExtension;
    std::vector<std::string> names;
    for (const std::string& found : platform_.list_files(platform_.program_directory(), pattern)) {
        if (found.size() < kPrefix.size() + kExtension.size()) continue;
        names.push_back(
            found.substr(kPrefix.size(), found.size() - kPrefix.size() - kExtension.size()));
    }
    sort_palette_names(names);
    // One change for the backend, however many palettes there are.
    Combo_Pallette.set_List(std::move(names));
    Combo_Pallette.set_ListIndex(-1);
}

bool Form_Zephalin::Delete_Palette_File(std::string_view file) {
    std::string path = platform_.program_directory();
    path += platform_.path_separator();
    path += existing_spelling(file);
    // Gone already (another program removed it) counts as deleted.
    return !platform_.file_exists(path) || platform_.delete_file(path);
}

void Form_Zephalin::Combo_Pallette_Click() {
    Load_Palette(saved_file(Combo_Pallette.Text.get()));
    mark_palette_changed();
}

void Form_Zephalin::Label_Save_Click() {
    Combo_Pallette.set_Text(std::string(trim_blanks(Combo_Pallette.Text.get())));
    const std::string& name = Combo_Pallette.Text;
    if (name.empty()) return;
    if (!is_safe_palette_name(name, kPrefix.size() + kExtension.size()) ||
        !fits_path_limit(platform_.program_directory(), saved_file(name),
                         platform_.max_path_length())) {
        Refuse_Save(kPaletteNameRule);
        return;
    }
    if (!Save_Palette(saved_file(name))) {
        Refuse_Save(kSaveFailed);
        return;
    }
    Refresh_Palette_List();
    Label_Clear_Click();
}

// Nothing was saved: what is typed next replaces the name.
void Form_Zephalin::Refuse_Save(std::string_view why) {
    Refuse(Combo_Pallette, why);
    Combo_Pallette.select_text();
}

void Form_Zephalin::Label_Delete_Click() {
    if (Combo_Pallette.ListIndex() < 0) return;
    if (!Delete_Palette_File(saved_file(Combo_Pallette.Text.get()))) {
        Refuse(Combo_Pallette, kDeleteFailed);
        return;
    }
    Refresh_Palette_List();
    Label_Clear_Click();
}

}  // namespace zephalin

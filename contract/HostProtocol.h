// The named values of the host protocol. A viewer reports to the host through
// ViewerBase::sigCommand(command, data); the host tells the viewer its theme
// through ViewOptions::theme() and updateTheme(). Both sides send and receive
// the plain integers below, so the numbers are part of the contract and never
// change.
#pragma once

namespace vantor {

// The commands of sigCommand, with the data each carries.
enum class HostCommand : int {
    // data: a LoadState as an int.
    LoadState = 0,
    // data: the file's facts, QList<std::pair<QString, QString>> of (name, value).
    FileFacts = 3,
    // data: the name of the host viewer to open the same file in, e.g. "Text".
    OpenInViewer = 11,
};

// The data of HostCommand::LoadState.
enum class LoadState : int {
    // Nothing reported yet; never sent by a viewer.
    None = 0,
    // A table is on screen.
    Loaded = 1,
    // The load, or a later page, failed; the viewer shows why.
    Failed = 2,
};

// The codes of ViewOptions::theme(). Any other code means: follow the system.
enum class ThemeCode : int {
    Light = 0,
    Dark = 1,
    FollowSystem = 2,
};

// The theme a code stands for, with the system's own for any unnamed code.
inline bool isDarkTheme(int code, bool systemDark)
{
    if (code == static_cast<int>(ThemeCode::Light))
        return false;
    if (code == static_cast<int>(ThemeCode::Dark))
        return true;
    return systemDark;
}

// A viewer's action that the host offers in its menus too: the action's
// property kMenuProperty names the menu (kViewMenu: the View menu,
// kFileMenu: the File menu, before its last item).
inline constexpr const char* kMenuProperty = "vantorMenu";
inline constexpr const char* kViewMenu = "View";
inline constexpr const char* kFileMenu = "File";

// The integer form sigCommand and the options carry.
constexpr int code(HostCommand command) { return static_cast<int>(command); }
constexpr int code(LoadState state) { return static_cast<int>(state); }
constexpr int code(ThemeCode theme) { return static_cast<int>(theme); }

} // namespace vantor

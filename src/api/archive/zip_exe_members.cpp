#include "api/archive/zip_exe_members.h"

#include "api/archive/cls_zip.h"
#include "api/archive/cls_zip_entry.h"
#include "frame/binding.h"

namespace vantrel {
namespace {

/// A key of the settings as a template argument.
template <size_t size>
struct Key {
    constexpr Key(const char (&literal)[size]) { std::char_traits<char>::copy(text, literal, size); }
    char text[size];
};

template <Key key>
struct TextSetting {
    static std::string get(ClsZip& zip) { return zip.exeConfig.getText(key.text); }
    static void put(ClsZip& zip, std::string_view value) { zip.exeConfig.setText(key.text, value); }
};

template <Key key, bool inverted = false>
struct Switch {
    static bool get(ClsZip& zip) { return zip.exeConfig.getBool(key.text) != inverted; }
    static void put(ClsZip& zip, bool on) { zip.exeConfig.setBool(key.text, on != inverted); }
};

template <Key key>
using InvertedSwitch = Switch<key, true>;

struct AllSettings {
    static std::string get(ClsZip& zip) { return zip.exeConfig.getXml(); }
    static void put(ClsZip& zip, std::string_view xml) { zip.exeConfig.loadTextOrFile(xml); }
};

template <class Setting>
Member setting(std::string_view name, std::string_view summary) {
    return property<Setting::get, Setting::put>(name, summary);
}

}  // namespace

Members zipExeMembers() {
    // clang-format off
    return {
        action<&ClsZip::WriteExe>("WriteExe(exePath)", "Writes the archive as a program that unpacks itself."),
        action<&ClsZip::WriteExeToMemory>("WriteExeToMemory()", "The bytes of that program."),
        action<&ClsZip::ExtractExe>("ExtractExe(exePath, directory)", "Unpacks a self-extractor without running it."),
        setting<TextSetting<"MainTitle">>("ExeTitle", "The title that the self-extractor shows."),
        setting<TextSetting<"MainCaption">>("ExeUnzipCaption", "The text that it shows below the title."),
        setting<TextSetting<"IconFile">>("ExeIconFile", "Kept in the settings; a Linux program has no icon."),
        setting<TextSetting<"UnzipDir">>("ExeUnzipDir", "Where it unpacks; %NAME% is an environment variable."),
        setting<TextSetting<"DefaultDir">>("ExeDefaultDir", "The directory that it offers when it asks for one."),
        setting<Switch<"AutoTemp">>("AutoTemp", "Whether it unpacks into a new temporary directory."),
        setting<InvertedSwitch<"ShowMain">>("ExeNoInterface", "Whether it unpacks without asking, if it knows where."),
        setting<InvertedSwitch<"ShowProgress">>("ExeSilentProgress", "Whether it then shows no progress either."),
        setting<Switch<"ShowFin">>("ExeFinishNotifier", "Whether it says that it has finished."),
        setting<TextSetting<"SetupExe">>("AutoRun", "An unpacked program to run afterwards, or 'shell'."),
        setting<TextSetting<"SetupExeArgs">>("AutoRunParams", "That program's arguments, or the shell's command."),
        setting<Switch<"WaitForSetup">>("ExeWaitForSetup", "Whether the self-extractor waits for that program."),
        setting<AllSettings>("ExeXmlConfig", "All settings of the self-extractor, as an XML document."),
        action<&ClsZip::GetExeConfigParam>("GetExeConfigParam(name)", "One setting of that document."),
        query<&ClsZip::SetExeConfigParam>("SetExeConfigParam(name, value)", "Changes or adds one setting."),

        action<&ClsZip::AddEmbedded>("AddEmbedded(exePath, name, zipPath)", "Adds a resource to a PE32 executable."),
        action<&ClsZip::ReplaceEmbedded>("ReplaceEmbedded(exePath, name, zipPath)", "Replaces or adds a resource."),
        action<&ClsZip::RemoveEmbedded>("RemoveEmbedded(exePath, name)", "Removes every resource of that name."),
        action<&ClsZip::OpenEmbedded>("OpenEmbedded(exePath, name)", "Opens the archive in a resource."),
        action<&ClsZip::OpenMyEmbedded>("OpenMyEmbedded(name)", "The same in the running program; fails on Linux."),
    };
    // clang-format on
}

}  // namespace vantrel

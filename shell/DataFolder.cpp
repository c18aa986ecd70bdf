#include "shell/DataFolder.h"

#include "platform/win32/win32.h"

const char* const kDemoDataFiles[4] = {"Scene.dat", "Textures.dat", "Text1.txt", "track1.mp3"};

namespace {

constexpr char kInstalledData[] = "share/kelvarn";

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool IsFile(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The data files missing from `folder`.
std::vector<std::string> MissingFiles(const std::string& folder) {
    std::vector<std::string> missing;
    for (const char* name : kDemoDataFiles) {
        if (!IsFile(Join(folder, name))) {
            missing.push_back(name);
        }
    }
    return missing;
}

std::string CommaList(const std::vector<std::string>& items) {
    std::string list;
    for (const std::string& item : items) {
        list += (list.empty() ? "" : ", ") + item;
    }
    return list;
}

} // namespace

std::vector<std::string> DataFolderCandidates(const std::string& executablePath) {
    std::string own = FolderOf(executablePath);
    // The prefix is the folder above the executable's; above "/" there is only "/".
    std::string prefix = own == "/" ? own : FolderOf(own);
    return {own, Join(prefix, kInstalledData)};
}

std::string FindDataFolder(const std::vector<std::string>& candidates, std::string& message) {
    std::vector<std::string> places;
    for (const std::string& folder : candidates) {
        std::vector<std::string> missing = MissingFiles(folder);
        if (missing.empty()) {
            return folder;
        }
        bool partial = missing.size() < std::size(kDemoDataFiles);
        places.push_back(partial ? folder + " (it lacks " + CommaList(missing) + ")" : folder);
    }
    std::vector<std::string> all(std::begin(kDemoDataFiles), std::end(kDemoDataFiles));
    message = "cannot find the demo's data (" + CommaList(all) + "); looked in ";
    for (size_t i = 0; i < places.size(); ++i) {
        message += (i == 0 ? "" : i + 1 == places.size() ? " and " : ", ") + places[i];
    }
    return {};
}

bool EnterDataFolder() {
    char path[4096];
    DWORD n = GetModuleFileNameA(GetModuleHandleA(nullptr), path, sizeof path);
    std::string message;
    if (n == 0 || n >= sizeof path || path[0] != '/') {
        message = "cannot find the demo's data: the program's own path is unknown";
    } else {
        std::string folder = FindDataFolder(DataFolderCandidates(path), message);
        if (!folder.empty()) {
            if (SetCurrentDirectoryA(folder.c_str())) {
                return true;
            }
            message = "cannot enter the demo's data folder " + folder;
        }
    }
    MessageBoxA(nullptr, message.c_str(), "kelvarn", MB_OK | MB_ICONERROR);
    return false;
}

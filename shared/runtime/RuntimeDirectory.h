#pragma once
// The per-user runtime directory that holds the output store ("output.sqlite") and the runtime
// registry ("runtime.sqlite"), shared by the app and the tool.
//
// The process-wide instances `OutputStore::shared()` and `RuntimeRegistry::shared()` are defined next
// to this resolution (RuntimeDirectory.cpp): each is opened once, on its first use, in the directory
// resolved at that moment, and stays null for the rest of the process when opening failed.
#include <filesystem>
#include <string>

namespace runyard {

inline constexpr const char* runtimeDirectoryVariable = "RUNYARD_RUNTIME_DIR";
inline constexpr const char* outputStoreFileName = "output.sqlite";
inline constexpr const char* runtimeRegistryFileName = "runtime.sqlite";

// RUNYARD_RUNTIME_DIR when set and not empty (a leading "~" expanded, a relative path taken against
// the current directory now), else the folder "Runyard" in the Application Support directory.
// Reads the environment on every call and creates nothing.
std::filesystem::path resolveRuntimeDirectory();

// Resolves the runtime directory, creates it with its missing parents (new folders 0700; a failure is
// ignored, the database open that follows reports it) and returns the path of `fileName` in it.
std::filesystem::path runtimeFilePath(const std::string& fileName);

} // namespace runyard

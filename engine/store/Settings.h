#pragma once
// The persistent settings store: typed values by key that survive restarts, kept in the
// SQLite file "settings.db" of the persistent data folder (engine::AppFolders). The file is
// opened on first use; writes go into an open transaction that Save commits (Close and
// process shutdown through Close commit too). A value is read back only as the type it was
// written with: GetInt of a key written with SetString returns the default.
//
// Never in the way of the app: a missing folder is created; a file that is not a readable
// database is moved aside to "settings.db.corrupt" with a warning and a fresh store begins;
// when no file can be used at all the store lives in memory for this run (with a warning).
// Main thread only.
#include <cstdint>
#include <string>

namespace engine {

class Settings {
public:
    static std::int32_t GetInt(const std::string& key, std::int32_t defaultValue = 0);
    static void SetInt(const std::string& key, std::int32_t value);
    static float GetFloat(const std::string& key, float defaultValue = 0.0f);
    static void SetFloat(const std::string& key, float value);
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    static void SetString(const std::string& key, const std::string& value);
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    // Commits what was written since the last Save. False (with an error logged) when the
    // file could not be written.
    static bool Save();

    // Commits and closes the file; the next use opens it again from the persistent data
    // folder of that moment (for shutdown and tests).
    static void Close();
    // The file in use ("" while closed, ":memory:" for the in-memory fallback).
    static std::string FilePath();
};

}  // namespace engine

/*
 * Keeps typed values in one SQLite table through a single lazily opened connection. Every public
 * call except Close and FilePath goes through Open, which falls back from the file to a fresh file
 * and then to memory. Writes share one transaction that stays open until Save or Close, while
 * reads use the same connection and so see values not yet committed. The prepared statements are
 * shared as well, so each use must reset them and clear their bindings.
 */
#include "engine/store/Settings.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

#include "engine/core/AppFolders.h"
#include "engine/log/Log.h"

namespace engine {

namespace {

namespace fs = std::filesystem;

enum class Kind { Int, Float, Text };

// The connection with its prepared statements. A non-null db means the store is open and all five
// statements are ready; inTransaction mirrors whether a BEGIN is still uncommitted.
struct Store {
    sqlite3* db = nullptr;
    std::string path;
    bool inTransaction = false;
    sqlite3_stmt* get = nullptr;
    sqlite3_stmt* set = nullptr;
    sqlite3_stmt* has = nullptr;
    sqlite3_stmt* del = nullptr;
    sqlite3_stmt* delAll = nullptr;

    // At process exit what was written is kept, as Close would.
    ~Store() {
        if (db && inTransaction) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        CloseDb();
    }

    void CloseDb() {
        // Statements are finalized before the connection closes. Finalizing null does nothing, so
        // this also cleans up a store whose opening failed halfway.
        for (sqlite3_stmt** s : {&get, &set, &has, &del, &delAll}) {
            sqlite3_finalize(*s);
            *s = nullptr;
        }
        if (db) sqlite3_close_v2(db);
        db = nullptr;
        inTransaction = false;
    }
};

// Built on first use and destroyed at process exit, which is when the destructor commits.
Store& S() {
    static Store s;
    return s;
}

bool Exec(sqlite3* db, const char* sql, std::string* error = nullptr) {
    char* msg = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        // SQLite may give no message, in which case the text for the result code stands in. The
        // message is copied because it is freed just below.
        if (error) *error = msg ? msg : sqlite3_errstr(rc);
        sqlite3_free(msg);
        return false;
    }
    return true;
}

// Opens path and checks it is a sound settings database; false with the reason otherwise.
bool TryOpen(Store& s, const std::string& path, std::string& error) {
    int rc = sqlite3_open_v2(path.c_str(), &s.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // The message belongs to the handle, so it is copied before closing. A failed open usually
        // still yields a handle that must be closed.
        error = s.db ? sqlite3_errmsg(s.db) : sqlite3_errstr(rc);
        s.CloseDb();
        return false;
    }
    // Waits up to 1000 ms for a lock held by another connection before a call reports the file
    // busy.
    sqlite3_busy_timeout(s.db, 1000);
    sqlite3_stmt* check = nullptr;
    bool sound = false;
    // Opening alone does not read the file, so a damaged or foreign file first shows itself here.
    // A sound database answers with a single row, "ok".
    if (sqlite3_prepare_v2(s.db, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK &&
        sqlite3_step(check) == SQLITE_ROW) {
        const unsigned char* r = sqlite3_column_text(check, 0);
        sound = r && std::string(reinterpret_cast<const char*>(r)) == "ok";
        if (!sound) error = r ? reinterpret_cast<const char*>(r) : "integrity check failed";
    } else {
        error = sqlite3_errmsg(s.db);
    }
    sqlite3_finalize(check);
    // The value column has no declared type, so SQLite stores each value in the type it was bound
    // with; the type check in GetValue relies on that. The table must exist before the statements
    // below can be prepared.
    if (sound &&
        !Exec(s.db, "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID", &error))
        sound = false;
    if (sound) {
        // The persistent flag tells SQLite that the statement will be kept and reused for long.
        auto prep = [&](const char* sql, sqlite3_stmt** out) {
            if (sqlite3_prepare_v3(s.db, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr) != SQLITE_OK) {
                error = sqlite3_errmsg(s.db);
                return false;
            }
            return true;
        };
        // The chain stops at the first failure, so error keeps the reason for that one.
        sound = prep("SELECT value, typeof(value) FROM settings WHERE key = ?1", &s.get) &&
                prep("INSERT INTO settings (key, value) VALUES (?1, ?2) "
                     "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                     &s.set) &&
                prep("SELECT 1 FROM settings WHERE key = ?1", &s.has) &&
                prep("DELETE FROM settings WHERE key = ?1", &s.del) && prep("DELETE FROM settings", &s.delAll);
    }
    if (!sound) {
        s.CloseDb();
        return false;
    }
    // Set only on success, so it names the store really in use.
    s.path = path;
    return true;
}

// Clears path for a new database, keeping the old file under another name where possible and
// deleting it where renaming fails.
void MoveAside(const std::string& path) {
    std::error_code ec;
    fs::rename(path, path + ".corrupt", ec);
    if (ec) fs::remove(path, ec);
    // A journal left by the broken file must not be played into the fresh one.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        fs::path side = path + suffix;
        if (fs::exists(side, ec)) {
            // The suffix goes after ".corrupt", so "settings.db-wal" becomes
            // "settings.db.corrupt-wal" and still matches the name of the moved database.
            fs::rename(side, path + ".corrupt" + suffix, ec);
            if (ec) fs::remove(side, ec);
        }
    }
}

// Returns the open store, opening it if needed, or null when even the in-memory database fails;
// callers must check for null.
Store* Open() {
    Store& s = S();
    if (s.db) return &s;
    std::string folder = AppFolders::persistentDataPath();
    std::string path = folder + "/settings.db";
    std::string error;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        Log::Warning("settings: cannot create the folder " + folder + " (" + ec.message() + "); settings are kept in memory for this run");
    } else if (TryOpen(s, path, error)) {
        return &s;
    } else if (fs::is_regular_file(path, ec)) {
        // Only an existing regular file is moved aside. If something else blocks the path, such as
        // a directory, it is left alone and memory is used.
        Log::Warning("settings: " + path + " is not a readable settings database (" + error + "); it was moved to " +
                     path + ".corrupt and a fresh store begins");
        MoveAside(path);
        if (TryOpen(s, path, error)) return &s;
        Log::Warning("settings: cannot open " + path + " (" + error + "); settings are kept in memory for this run");
    } else {
        Log::Warning("settings: cannot open " + path + " (" + error + "); settings are kept in memory for this run");
    }
    // Each failed TryOpen has closed its handle, so the same store can be tried again here.
    if (TryOpen(s, ":memory:", error)) return &s;
    Log::Error("settings: no store can be opened: " + error);
    return nullptr;
}

// Opens the write transaction that Save commits.
bool BeginWrite(Store& s) {
    // Later writes join the transaction already open, since SQLite does not allow a BEGIN inside
    // another.
    if (s.inTransaction) return true;
    std::string error;
    if (!Exec(s.db, "BEGIN", &error)) {
        Log::Error("settings: cannot begin a write: " + error);
        return false;
    }
    s.inTransaction = true;
    return true;
}

// Steps a statement whose parameters are already bound, then resets it whatever the outcome, so
// the next call starts with no leftover bindings.
bool Run(Store& s, sqlite3_stmt* st, const char* what) {
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        Log::Error(std::string("settings: ") + what + " failed: " + sqlite3_errmsg(s.db));
        return false;
    }
    return true;
}

void Bind(sqlite3_stmt* st, int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string need not outlive the
    // call. Passing the size keeps embedded zero bytes.
    sqlite3_bind_text(st, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Shared path of the setters: the key is parameter 1 and bindValue must fill parameter 2. The
// statement inserts or overwrites, so a key can change type. Without a store or a transaction the
// value is dropped.
template <class Write>
void SetValue(const std::string& key, Write bindValue) {
    Store* s = Open();
    if (!s || !BeginWrite(*s)) return;
    Bind(s->set, 1, key);
    bindValue(s->set);
    Run(*s, s->set, "writing a value");
}

// Reads key when it holds a value of the wanted SQLite type; fn reads it from the statement.
template <class Read>
bool GetValue(const std::string& key, const char* sqliteType, Read read) {
    Store* s = Open();
    if (!s) return false;
    Bind(s->get, 1, key);
    bool found = false;
    if (sqlite3_step(s->get) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(s->get, 1);
        // After SetString("volume", "5") the stored type is "text", so GetInt, which asks for
        // "integer", finds no match and keeps its default.
        if (t && std::string(reinterpret_cast<const char*>(t)) == sqliteType) {
            // The callback must copy what it needs, because the reset below invalidates text
            // pointers from the row.
            read(s->get);
            found = true;
        }
    }
    // Resetting ends the read; a statement left on its row would hold the read open.
    sqlite3_reset(s->get);
    sqlite3_clear_bindings(s->get);
    return found;
}

}  // namespace

std::int32_t Settings::GetInt(const std::string& key, std::int32_t defaultValue) {
    std::int32_t v = defaultValue;
    // v changes only when the callback runs, so a missing key, another type or an unopened store
    // all yield the default.
    GetValue(key, "integer", [&](sqlite3_stmt* st) { v = static_cast<std::int32_t>(sqlite3_column_int64(st, 0)); });
    return v;
}

void Settings::SetInt(const std::string& key, std::int32_t value) {
    SetValue(key, [&](sqlite3_stmt* st) { sqlite3_bind_int64(st, 2, value); });
}

float Settings::GetFloat(const std::string& key, float defaultValue) {
    float v = defaultValue;
    GetValue(key, "real", [&](sqlite3_stmt* st) { v = static_cast<float>(sqlite3_column_double(st, 0)); });
    return v;
}

void Settings::SetFloat(const std::string& key, float value) {
    // Bound as a double, so even 3.0f is stored as "real" and GetInt will not read it.
    SetValue(key, [&](sqlite3_stmt* st) { sqlite3_bind_double(st, 2, static_cast<double>(value)); });
}

std::string Settings::GetString(const std::string& key, const std::string& defaultValue) {
    std::string v = defaultValue;
    GetValue(key, "text", [&](sqlite3_stmt* st) {
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        // The byte count is taken after the text was fetched, so it measures that text, embedded
        // zeros included.
        v.assign(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
    });
    return v;
}

void Settings::SetString(const std::string& key, const std::string& value) {
    SetValue(key, [&](sqlite3_stmt* st) { Bind(st, 2, value); });
}

// Ignores the value's type, so it can be true for a key whose GetInt still returns the default.
bool Settings::HasKey(const std::string& key) {
    Store* s = Open();
    if (!s) return false;
    Bind(s->has, 1, key);
    bool found = sqlite3_step(s->has) == SQLITE_ROW;
    sqlite3_reset(s->has);
    sqlite3_clear_bindings(s->has);
    return found;
}

void Settings::DeleteKey(const std::string& key) {
    Store* s = Open();
    if (!s || !BeginWrite(*s)) return;
    Bind(s->del, 1, key);
    // Deleting an absent key succeeds, yet still leaves a transaction open for Save.
    Run(*s, s->del, "deleting a key");
}

void Settings::DeleteAll() {
    Store* s = Open();
    if (!s || !BeginWrite(*s)) return;
    // Part of the open transaction too, so the rows leave the file only when it is committed.
    Run(*s, s->delAll, "deleting every key");
}

bool Settings::Save() {
    Store* s = Open();
    if (!s) return false;
    // Nothing was written since the last commit, which counts as success.
    if (!s->inTransaction) return true;
    std::string error;
    if (!Exec(s->db, "COMMIT", &error)) {
        // A busy file keeps the transaction open for a later Save; a failure that rolled
        // it back (disk full, I/O error) loses what was written since the last Save.
        s->inTransaction = !sqlite3_get_autocommit(s->db);
        Log::Error("settings: saving failed: " + error +
                   (s->inTransaction ? "" : "; the changes since the last save are lost"));
        return false;
    }
    s->inTransaction = false;
    return true;
}

void Settings::Close() {
    Store& s = S();
    if (!s.db) return;
    // Must come before CloseDb, since closing the connection rolls back whatever is uncommitted.
    if (s.inTransaction) Save();
    s.CloseDb();
    s.path.clear();
}

// Reads the path without opening the store.
std::string Settings::FilePath() { return S().path; }

}  // namespace engine

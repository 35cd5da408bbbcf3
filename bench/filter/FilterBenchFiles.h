// The generated input of the filter benchmarks: the same records as a CSV
// file and as a SQLite table, so that both engines filter the same rows.
//
// Columns: id, city, code, amount, flag, date, note. The amount (column 4,
// awk's $4) stands before any quoted field, so that `mawk -F,` reads it
// right; about 5 % of amounts are above 90000 and one city in eight is
// "Lyon". Every 50th note quotes a comma, every 97th a doubled quote and
// every 211th a line break.
#pragma once

#include "core/FilterCondition.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace filterbench {

inline const char* const kCities[] = {"Zürich", "São Paulo", "Lyon", "Oslo", "Lisbon", "Kraków", "Dublin", "Málaga"};
inline const char* const kHeader = "id,city,code,amount,flag,date,note\n";
// Amounts run from 0 to this (exclusive): 90000 and above are about 5 %.
constexpr uint64_t kAmountRange = 94737;

struct Record {
    uint64_t id;
    const char* city;
    uint64_t code;
    double amount;
    bool flag;
    std::string date;
    const char* note;
};

inline Record record(uint64_t i)
{
    Record r;
    r.id = i;
    r.city = kCities[(i * 31) % 8];
    r.code = (i * 7919) % 100000;
    const uint64_t whole = (i * 2654435761u) % kAmountRange;
    r.amount = static_cast<double>(whole) + static_cast<double>(i % 100) / 100.0;
    r.flag = i % 3 == 0;
    char date[16];
    std::snprintf(date, sizeof date, "%04llu-%02llu-%02llu", static_cast<unsigned long long>(2000 + i % 27),
                  static_cast<unsigned long long>(1 + i % 12), static_cast<unsigned long long>(1 + (i / 12) % 28));
    r.date = date;
    r.note = i % 211 == 0 ? "first line\nsecond line" : i % 97 == 0 ? "said \"hello\"" : i % 50 == 0 ? "a, b and c"
                                                                                             : "plain note";
    return r;
}

inline std::string csvLine(const Record& r)
{
    std::string note = r.note;
    if (note.find_first_of(",\"\n") != std::string::npos) {
        std::string quoted = "\"";
        for (const char c : note) {
            quoted += c;
            if (c == '"')
                quoted += '"';
        }
        note = quoted + "\"";
    }
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%llu,%s,%llu,%.2f,%s,%s,", static_cast<unsigned long long>(r.id), r.city,
                  static_cast<unsigned long long>(r.code), r.amount, r.flag ? "true" : "false", r.date.c_str());
    return buffer + note + "\n";
}

// Writes records 1, 2, ... until the file holds at least `bytes`; the
// number of records written, or 0 on failure.
inline uint64_t writeCsv(const std::string& path, uint64_t bytes)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    std::string chunk = kHeader;
    uint64_t written = 0;
    uint64_t i = 0;
    while (written + chunk.size() < bytes) {
        chunk += csvLine(record(++i));
        if (chunk.size() >= (1u << 20)) {
            written += std::fwrite(chunk.data(), 1, chunk.size(), out);
            chunk.clear();
        }
    }
    written += std::fwrite(chunk.data(), 1, chunk.size(), out);
    return std::fclose(out) == 0 && written > 0 ? i : 0;
}

// Writes `rows` records as the table "big" (id INTEGER PRIMARY KEY, city
// TEXT, code INTEGER, amount REAL, flag TEXT, date TEXT, note TEXT).
inline bool writeDatabase(const std::string& path, uint64_t rows)
{
    std::remove(path.c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    bool ok = sqlite3_exec(db,
                           "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"
                           "CREATE TABLE big(id INTEGER PRIMARY KEY, city TEXT, code INTEGER, amount REAL,"
                           " flag TEXT, date TEXT, note TEXT);",
                           nullptr, nullptr, nullptr)
        == SQLITE_OK;
    sqlite3_stmt* insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO big VALUES(?,?,?,?,?,?,?)", -1, &insert, nullptr) == SQLITE_OK;
    for (uint64_t i = 1; ok && i <= rows; ++i) {
        const Record r = record(i);
        sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(r.id));
        sqlite3_bind_text(insert, 2, r.city, -1, SQLITE_STATIC);
        sqlite3_bind_int64(insert, 3, static_cast<sqlite3_int64>(r.code));
        sqlite3_bind_double(insert, 4, r.amount);
        sqlite3_bind_text(insert, 5, r.flag ? "true" : "false", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 6, r.date.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 7, r.note, -1, SQLITE_STATIC);
        ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    sqlite3_finalize(insert);
    ok = ok && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Conditions of the filter row: (column name, what its field holds).
using Conditions = std::vector<std::pair<std::string, std::string>>;

// The rules the filter row makes of `conditions` on `columns`, texts in
// code point order; exits with the reason when one cannot be read.
inline bso::core::MatchRules filterRules(const std::vector<bso::core::ColumnMeta>& columns,
                                         const Conditions& conditions)
{
    bso::core::MatchRules rules;
    rules.kind = bso::core::MatchRules::Kind::AllRows;
    for (const auto& [name, text] : conditions) {
        const auto at = std::find_if(columns.begin(), columns.end(), [&](const auto& c) { return c.name == name; });
        if (at == columns.end()) {
            std::fprintf(stderr, "no column %s\n", name.c_str());
            std::exit(1);
        }
        const bso::core::ConditionColumn column{static_cast<int>(at - columns.begin()), *at, false,
                                                bso::core::TextOrder::CodePoint};
        bso::core::Result<bso::core::MatchRules> read = bso::core::readCondition(text, column);
        if (!read) {
            std::fprintf(stderr, "condition refused: %s\n", read.failure().text.c_str());
            std::exit(1);
        }
        rules.conditions.push_back(std::move(read.value()));
    }
    return rules;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace filterbench

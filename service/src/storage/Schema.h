#pragma once

#include "storage/Database.h"

#include <functional>

namespace rivetta::service
{
// One step of the schema. Steps only ever go forwards: a released step is never changed, a new one is
// appended with the next version.
struct Migration
{
    int version = 0;
    std::string name;
    std::function<void (Connection&)> apply;
};

// Every step this service knows, in version order.
const std::vector<Migration>& migrations();

struct MigrationOutcome
{
    int from = 0, to = 0;
};

// Brings the database to the newest version: the missing steps run once, in order, in one transaction,
// under a lock that every process migrating the same database waits for. A database newer than the steps
// known here is refused (an older service must not run on it).
MigrationOutcome migrate (Database& database, const std::vector<Migration>& steps = migrations());

// The version the database is at (0 for a new one).
int schemaVersion (Database& database);

// A schema text with the types each database spells its own way: {ID} an integer key numbered by the
// database, {BLOB} bytes, {REAL} a floating-point number.
std::string inDialect (const std::string& sql, Dialect dialect);
} // namespace rivetta::service

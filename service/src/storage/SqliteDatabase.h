#pragma once

#include "storage/Database.h"

namespace rivetta::service
{
// SQLite, the embedded default: one file in WAL mode, which several processes on one machine may share.
// Writers wait for each other (busy time-out) instead of failing.
class SqliteDatabase : public Database
{
public:
    explicit SqliteDatabase (std::string file);

    Dialect dialect() const override { return Dialect::sqlite; }
    std::string describe() const override { return "sqlite://" + file; }

protected:
    std::unique_ptr<Connection> connect() override;

private:
    const std::string file;
};
} // namespace rivetta::service
